// Local stand-in for a server's cash-register port: records each request and answers as told.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

// What the server does with each connection.
struct FakeReply {
    // Sent one after the other, with a pause between chunks; no chunk: close without answering.
    // After the last chunk the server closes its side, as vantor and kelsid do.
    std::vector<std::string> chunks;
    int pauseMs = 200;
    // After the chunks the server stays silent and keeps the connection open until the client
    // closes it: an answer that stops before its end.
    bool holdOpen = false;
};

// What the server saw on one connection.
struct FakeConnection {
    std::string request;      // the bytes of the first receive
    bool peerClosed = false;  // the client closed the connection after the answer
    std::string extra;        // anything the client sent after its request
};

class FakeCashServer {
  public:
    // Listens on the loopback address and port (retrying a few seconds while it is busy).
    explicit FakeCashServer(int port, FakeReply reply);
    ~FakeCashServer();
    FakeCashServer(const FakeCashServer&) = delete;
    FakeCashServer& operator=(const FakeCashServer&) = delete;

    bool listening() const { return m_fd >= 0; }
    // Connections served so far (each one complete).
    std::vector<FakeConnection> connections() const;
    // Waits until count connections were served (at most timeoutMs).
    bool waitConnections(size_t count, int timeoutMs) const;
    // Whether any client has connected, served or not. Exact at once for a client call that has
    // returned: its connect() ended before, so its connection is accepted or waits in the
    // queue. A test checks that nothing was sent without waiting out a time.
    bool connectionAttempted() const;

  private:
    void serve();
    void serveOne(int fd);
    // Waits for fd to turn readable: false after timeoutMs or once the server stops.
    bool readableUnlessStopped(int fd, int timeoutMs) const;

    FakeReply m_reply;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_acceptMutex;  // an accept and its count, seen together
    size_t m_accepted = 0;
    mutable std::mutex m_mutex;
    std::vector<FakeConnection> m_connections;
    std::thread m_thread;
};

}  // namespace sim
