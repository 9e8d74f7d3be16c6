// The reference server of the benchmarks: one thread on a loopback port that accepts one
// connection at a time, takes one receive, answers and closes, with nothing else in the way.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace bench {

// Address of port on the loopback interface.
inline sockaddr_in loopback(unsigned port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

// Bounds every receive and send of fd (and a connect through it) to seconds.
inline void setDeadline(int fd, int seconds) {
    timeval limit{};
    limit.tv_sec = seconds;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

class LoopbackServer {
  public:
    static constexpr int kPollMs = 100;
    static constexpr int kDeadlineS = 5;
    static constexpr std::size_t kReceiveRoom = 512;

    // Listens with backlog on port (0: an ephemeral one); answer is sent for each request, or,
    // when empty, the bytes of the request itself. Ends the program when the port cannot be had.
    explicit LoopbackServer(unsigned backlog, std::string answer = std::string(), unsigned port = 0)
        : mFd(::socket(AF_INET, SOCK_STREAM, 0)), mAnswer(std::move(answer)) {
        int on = 1;
        ::setsockopt(mFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr = loopback(port);
        if (::bind(mFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(mFd, static_cast<int>(backlog)) != 0) {
            std::perror("loopback server");
            std::exit(1);
        }
        socklen_t len = sizeof addr;
        ::getsockname(mFd, reinterpret_cast<sockaddr*>(&addr), &len);
        mPort = ntohs(addr.sin_port);
        mThread = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        mStop = true;
        mThread.join();
        ::close(mFd);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    unsigned port() const { return mPort; }

  private:
    void serve() {
        while (!mStop) {
            pollfd p{mFd, POLLIN, 0};
            if (::poll(&p, 1, kPollMs) <= 0) continue;
            const int c = ::accept(mFd, nullptr, nullptr);
            if (c < 0) continue;
            setDeadline(c, kDeadlineS);
            char buf[kReceiveRoom];
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n > 0 && mAnswer.empty()) {
                ::send(c, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL);
            } else if (n > 0) {
                ::send(c, mAnswer.data(), mAnswer.size(), MSG_NOSIGNAL);
            }
            ::close(c);
        }
    }

    int mFd;
    std::string mAnswer;
    unsigned mPort = 0;
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

}  // namespace bench
