// Local stand-in for a server's cash-register port: records each request and answers as told.
#include "sim/FakeCashServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace sim {

namespace {

// Binding is retried up to 50 times, 100 ms apart. A port still held by an earlier run is waited
// on for about five seconds before the constructor gives up and listening() reports false.
constexpr int kBindAttempts = 50;
constexpr int kBindPauseMs = 100;
// Every wait is cut into polls of this length, so the serving thread sees m_stop within about 50
// ms.
constexpr int kPollMs = 50;
constexpr int kPeerCloseWaitMs = 2000;
// A held connection waits this long for the client to give up and close.
constexpr int kHoldOpenMs = 60000;
constexpr int kRequestWaitMs = 10000;
constexpr size_t kReceiveSize = 16384;

int openListener(int port) {
    for (int attempt = 0; attempt < kBindAttempts; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::listen(fd, 8) == 0)
            return fd;
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(kBindPauseMs));
    }
    return -1;
}

// True only when poll reports an event within timeoutMs. A timeout of 0 just samples the present
// state, which connectionAttempted uses to see a connection still waiting in the listening
// socket's backlog.
bool readable(int fd, int timeoutMs) {
    struct pollfd p = {fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

}  // namespace

FakeCashServer::FakeCashServer(int port, FakeReply reply) : m_reply(std::move(reply)) {
    m_fd = openListener(port);
    // The serving thread runs only when the bind succeeded, so the destructor's join has nothing
    // to wait for otherwise.
    if (m_fd >= 0) m_thread = std::thread([this] { serve(); });
}

FakeCashServer::~FakeCashServer() {
    // The flag goes up before the join, and the listening descriptor is closed only after it, so
    // serve never polls a closed descriptor.
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) ::close(m_fd);
}

std::vector<FakeConnection> FakeCashServer::connections() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections;
}

bool FakeCashServer::waitConnections(size_t count, int timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (connections().size() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Checked once more after the deadline, so a timeout of 0 still reports connections already
    // served.
    return connections().size() >= count;
}

bool FakeCashServer::readableUnlessStopped(int fd, int timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_stop && std::chrono::steady_clock::now() < deadline)
        if (readable(fd, kPollMs)) return true;
    return false;
}

bool FakeCashServer::connectionAttempted() const {
    std::lock_guard<std::mutex> lock(m_acceptMutex);
    // Holding m_acceptMutex keeps serve from sitting between accept4 and the increment, so an
    // attempt shows either in m_accepted or as a connection still pending on the listening socket.
    return m_accepted > 0 || (m_fd >= 0 && readable(m_fd, 0));
}

void FakeCashServer::serve() {
    while (!m_stop) {
        if (!readable(m_fd, kPollMs)) continue;
        int fd;
        {
            std::lock_guard<std::mutex> lock(m_acceptMutex);
            fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) ++m_accepted;
        }
        if (fd < 0) continue;
        // Connections are served one at a time; a second client waits in the backlog until this
        // one is finished and closed.
        serveOne(fd);
        ::close(fd);
    }
}

void FakeCashServer::serveOne(int fd) {
    FakeConnection seen;
    std::string buffer(kReceiveSize, '\0');
    // A client that connects and never sends must not hold the server (and its destructor).
    const ssize_t n =
        readable(fd, kRequestWaitMs) ? ::recv(fd, &buffer[0], buffer.size(), 0) : ssize_t{-1};
    // Only what the first receive returned becomes the request; bytes arriving later are read, if
    // at all, into extra after the reply.
    if (n > 0) seen.request.assign(buffer.data(), static_cast<size_t>(n));
    for (size_t i = 0; i < m_reply.chunks.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_reply.pauseMs));
        const std::string& chunk = m_reply.chunks[i];
        // MSG_NOSIGNAL turns a write to a closed client into an error instead of SIGPIPE; the
        // remaining chunks are then skipped.
        if (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) break;
    }
    if (!m_reply.chunks.empty()) {
        // The client reads to the server's close and then closes; note anything else it sends.
        if (!m_reply.holdOpen) ::shutdown(fd, SHUT_WR);
        // With holdOpen the write side stays open and the wait is 60 s, cut short by the
        // destructor through readableUnlessStopped.
        const int waitMs = m_reply.holdOpen ? kHoldOpenMs : kPeerCloseWaitMs;
        while (readableUnlessStopped(fd, waitMs)) {
            const ssize_t more = ::recv(fd, &buffer[0], buffer.size(), 0);
            if (more <= 0) {
                // Only an orderly close (recv returning 0) sets peerClosed; a receive error or a
                // wait that runs out leaves it false.
                seen.peerClosed = more == 0;
                break;
            }
            seen.extra.append(buffer.data(), static_cast<size_t>(more));
        }
    }
    // A connection is recorded only once it is finished, so connections() never shows one in
    // progress.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connections.push_back(seen);
}

}  // namespace sim
