#pragma once
// How long a send waits for a server that has stopped answering, and how much of a folder
// listing the picker reads. The defaults are the ones the share extension runs with; a test
// harness shortens them so that a stalled server is seen in seconds rather than minutes, and a
// listing past its bounds needs no large fixture.
#include "TarvoShareExtension/Remote/CmdStreamLimits.h"
#include "TarvoShareExtension/Remote/DirListResponse.h"

namespace tarvo {

struct ShareSendLimits {
    // Seconds a request of a server's file API (listing, stat, job submission, observation,
    // recommendations), an emit, a WebSocket handshake or a WebSocket write may go without
    // progress.
    double requestSeconds = 60;
    // Seconds one REST call of the file API may take in all, however steadily it progresses.
    double resourceSeconds = 600;
    // Seconds an emit's reply may take in all once its file has gone out. The file itself may
    // take as long as it needs while it moves (a large video over a slow link), but the
    // receptionist's answer is a small record: one that trickles in cannot hold the share.
    double emitReplySeconds = 120;
    // Seconds the command stream's WebSocket may take to open, handshake included.
    double streamOpenSeconds = 15;
    // Seconds a command-stream connection gives the server to answer its close frame before it
    // is dropped. The frame itself leaves at once; a server that never answers must not keep a
    // cancelled share (Ctrl-C) from ending within a second.
    double closingHandshakeSeconds = 0.5;
    // The command stream's waits for the server's frames (an upload's exit frame included).
    CmdStreamLimits cmdStream;
    // The bounds of a folder listing (RemoteAPI::listingLimits).
    DirListLimits listing;
};

}  // namespace tarvo
