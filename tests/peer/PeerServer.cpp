/*
 * Runs a Python loopback server as a child process for tests, under a fresh temporary root,
 * optionally with a self-signed certificate and as another user, and drives it through a separate
 * control port with hand-written HTTP/1.1 requests. The constructor builds the command line from
 * Options, waits for the server's first line and reads both ports from it; a failed chown, a
 * failed start or a wrong first line stop the process and remove the root before throwing. The
 * query and setup methods all go through control(), which needs the control port read in the
 * constructor. stop(), also run by the destructor, ends the process and deletes the root with its
 * log, certificate and key.
 */
#include "tests/peer/PeerServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace peer {
namespace {

// mkdtemp rewrites the trailing XXXXXX in place, so the pattern is copied into a writable
// NUL-terminated buffer; an unset or empty TMPDIR falls back to /tmp.
std::string makeTempRoot() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarvo-peer-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    return std::string(buf.data());
}

// Looks up argv[0] in PATH and puts all three standard streams on /dev/null, so the tool's output
// never mixes with the test's. Returns the exit code, or -1 when the spawn fails or the child ends
// by a signal.
int runCommand(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    // A signal arriving during the wait would otherwise return before the child's status is
    // collected.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

PeerServer::PeerServer() : PeerServer(Options{}) {}

PeerServer::PeerServer(Options options) : options_(std::move(options)), root_(makeTempRoot()) {
    if (options_.tls) makeCertificate();

    // Port 0 lets the server choose free ports, which it then reports on its first line.
    std::vector<std::string> argv = {
        TARVO_PYTHON, std::string(TARVO_SOURCE_DIR) + "/tests/peer/peer_server.py", "--root", root_, "--port", "0"};
    if (!options_.token.empty()) argv.insert(argv.end(), {"--token", options_.token});
    if (!options_.receptionistToken.empty()) {
        argv.insert(argv.end(), {"--receptionist-token", options_.receptionistToken});
    }
    if (options_.tls) {
        argv.insert(argv.end(), {"--tls-cert", certificateFile(), "--tls-key", root_ + "/key.pem"});
    }
    if (options_.discardBodies) argv.push_back("--discard-bodies");
    if (options_.user >= 0) {
        // Everything the server makes is then that user's, under a root that is theirs.
        if (::chown(root_.c_str(), static_cast<uid_t>(options_.user), static_cast<gid_t>(options_.user)) != 0) {
            // errno is read before stop(), whose own calls may change it.
            const std::string why = std::strerror(errno);
            stop();
            throw std::runtime_error("cannot give the loopback server's root to its user: " + why);
        }
        const std::string id = std::to_string(options_.user);
        // The prefix goes in front, so setpriv runs the whole Python command with that uid and gid
        // and no supplementary groups.
        argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"});
    }

    std::string line;
    try {
        // start returns the child's first output line; everything the server writes also goes to
        // peer.log under the root, which log() reads back.
        line = process_.start(std::move(argv), root_ + "/peer.log");
    } catch (...) {
        stop();
        throw;
    }
    const std::string prefix = "PEER_LISTENING ";
    // rfind at 0 is a starts-with test. For example, "PEER_LISTENING 41233 41234" gives port_
    // 41233 and controlPort_ 41234.
    if (line.rfind(prefix, 0) != 0) {
        const std::string why = log();
        stop();
        throw std::runtime_error("loopback server did not start: " + line + "\n" + why);
    }
    std::istringstream ports(line.substr(prefix.size()));
    ports >> port_ >> controlPort_;
}

PeerServer::~PeerServer() { stop(); }

void PeerServer::stop() {
    process_.stop();
    std::error_code ec;
    // The error_code overload keeps removal failures from throwing, which matters because the
    // destructor calls this; an empty root is skipped.
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
}

std::string PeerServer::baseURL() const {
    return std::string(options_.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void PeerServer::makeCertificate() const {
    const std::string cert = certificateFile();
    const std::string key = root_ + "/key.pem";
    const int rc =
        runCommand({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
                    "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
    if (rc != 0) throw std::runtime_error("openssl could not make a test certificate");
}

// Opens one connection per request; "Connection: close" makes the server close the socket after
// replying, which is what ends the read loop below.
PeerServer::Reply PeerServer::control(const std::string& method, const std::string& path,
                                      const std::string& body) const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(controlPort_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot reach the loopback server's control endpoint");
    }
    std::ostringstream req;
    req << method << " " << path << " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
        << "Content-Type: application/json\r\nContent-Length: " << body.size() << "\r\n\r\n"
        << body;
    const std::string text = req.str();
    std::size_t off = 0;
    while (off < text.size()) {
        // MSG_NOSIGNAL makes a dropped connection return an error here instead of raising SIGPIPE
        // in the test process.
        const ssize_t n = ::send(fd, text.data() + off, text.size() - off, MSG_NOSIGNAL);
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("control request failed");
        }
        off += static_cast<std::size_t>(n);
    }
    std::string reply;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reply.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    const auto headEnd = reply.find("\r\n\r\n");
    if (reply.rfind("HTTP/1.1 ", 0) != 0 || headEnd == std::string::npos) {
        throw std::runtime_error("malformed control reply");
    }
    Reply r;
    // The status code starts at offset 9, right after "HTTP/1.1 ". For example, "HTTP/1.1 404 Not
    // Found" gives 404; the body is everything after the blank line, taken as is.
    r.status = std::atoi(reply.c_str() + 9);
    r.body = reply.substr(headEnd + 4);
    return r;
}

platform::Json PeerServer::requests() const {
    auto r = control("GET", "/_peer/requests", "");
    return platform::parseJson(r.body);
}

// ---- Submitted jobs.
platform::Json PeerServer::jobs() const {
    auto r = control("GET", "/_peer/jobs", "");
    return platform::parseJson(r.body);
}

// Filters the full request log on the client side by exact path, so each call fetches every
// recorded request.
platform::Json PeerServer::requestsTo(const std::string& path) const {
    platform::Json out = platform::Json::array();
    for (const auto& req : requests()) {
        if (req.value("path", "") == path) out.push_back(req);
    }
    return out;
}

// Looks through the recorded WebSocket frames of every request to path for a text frame containing
// the JSON string "__END__\n", written with its quotes and escaped newline. Requests without a ws
// object or a frames array are skipped.
bool PeerServer::receivedUploadEnd(const std::string& path) const {
    for (const auto& stream : requestsTo(path)) {
        const auto ws = stream.find("ws");
        if (ws == stream.end() || !ws->is_object()) continue;
        const auto frames = ws->find("frames");
        if (frames == ws->end() || !frames->is_array()) continue;
        for (const auto& frame : *frames) {
            const auto text = frame.find("text");
            if (text != frame.end() && text->is_string() &&
                text->get<std::string>().find("\"__END__\\n\"") != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

void PeerServer::addRule(const platform::Json& rule) const {
    auto r = control("POST", "/_peer/rule", platform::encodeCompact(rule));
    if (r.status != 200) throw std::runtime_error("rule refused: " + r.body);
}

void PeerServer::setRecommendation(const platform::Json& reply) const {
    control("POST", "/_peer/recommendation", platform::encodeCompact(reply));
}

void PeerServer::reset() const { control("POST", "/_peer/reset", "{}"); }

// ---- NVK Ostrel's approval endpoint.

std::string PeerServer::nvkApprovalURL(const std::string& capability) const {
    return baseURL() + "/nvk/approve/" + capability;
}

void PeerServer::setNVKApprovalReplies(const std::string& capability, const platform::Json& replies) const {
    platform::Json rule = platform::Json::object();
    rule["capability"] = capability;
    rule["replies"] = replies;
    auto r = control("POST", "/_peer/nvk/replies", platform::encodeCompact(rule));
    if (r.status != 200) throw std::runtime_error("NVK replies refused: " + r.body);
}

std::string PeerServer::log() const {
    std::ifstream in(root_ + "/peer.log");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Binds port 0 on loopback so the kernel assigns a port, reads that port back and closes the
// socket; the port was free at that moment but nothing holds it afterwards.
int PeerServer::unusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = 0;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace peer
