#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct URLSessionConfiguration {
    static URLSessionConfiguration defaultConfiguration() { return {}; }
    static URLSessionConfiguration ephemeral() { return {}; }  // nothing is cached or stored anyway

    // Seconds a task may go without progress (connecting, sending or receiving) before it fails
    // with timedOut. A task uses the smaller of this and its request's timeoutInterval, so a
    // session made with a short value shortens every request's limit.
    double timeoutIntervalForRequest = 60;
    // Seconds a data or upload task may take in all, from its start to the last byte of the
    // reply, however steadily it progresses; past it the task fails with timedOut. The
    // platform's default is seven days.
    double timeoutIntervalForResource = 7 * 24 * 3600;
    // Seconds the reply of a data or upload task may take in all, counted from the moment its
    // request (head and body) has been sent: a server that answers a byte at a time cannot hold
    // the task longer, however long a large body took to go out. Zero or less: only the resource
    // limit applies.
    double timeoutIntervalForReply = 0;
    // A reply body larger than this fails with dataLengthExceedsMaximum rather than exhausting
    // memory; data tasks hold the whole body. What frames it is bounded as well, whatever this
    // says: a head, a chunk-size line or a trailer longer than 64 KiB, or more framing than the
    // body amounts to by 128 KiB (interim replies without end), fails with cannotParseResponse.
    std::int64_t maximumResponseBodyBytes = std::int64_t(256) << 20;
    // Bytes a WebSocket task may read that bring no message data (frame heads, control frames,
    // empty frames), counted from the end of one message to the end of the next; past them the
    // task fails. A server whose frames never make a message (empty continuations or pongs
    // without end) cannot keep the reader busy, nor split one message into more than half as
    // many frames. A real server spends a few bytes a frame and pings now and then, far below
    // this. Zero or less: no limit.
    std::int64_t maximumWebSocketFramingBytes = std::int64_t(1) << 20;
    // Seconds a WebSocket task gives the closing handshake, whichever side began it (the close
    // frames, then the server's end of the connection), before it drops the connection. A
    // server that never finishes the handshake costs no more than this.
    double closingHandshakeTimeout = 2;
    // PEM files of certificate authorities trusted in addition to the system's (a private CA of
    // the user's own servers, or a test's). Certificates are always verified.
    std::vector<std::string> additionalTrustedCertificateFiles;
};

}  // namespace platform
