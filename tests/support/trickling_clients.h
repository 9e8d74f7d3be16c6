// Clients that hold a server's connections with requests that never end: each sends one byte
// of a request at a time, with a pause between bytes shorter than the server's pause limit, and
// connects again when the server closes it. A background thread drives them all.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class TricklingClients {
  public:
    // count clients to 127.0.0.1:port, each sending a byte every interval.
    TricklingClients(unsigned port, int count, std::chrono::milliseconds interval);
    ~TricklingClients();
    TricklingClients(const TricklingClients&) = delete;
    TricklingClients& operator=(const TricklingClients&) = delete;

    // Connections the server has closed so far (each then connected again).
    int closedByServer() const { return mClosed.load(); }
    // Bytes sent so far by all clients.
    long bytesSent() const { return mSent.load(); }
    // Waits until the clients have sent at least bytes in all; false after seconds.
    bool waitSent(long bytes, double seconds) const;

  private:
    void run();

    unsigned mPort;
    int mCount;
    std::chrono::milliseconds mInterval;
    std::atomic<bool> mStop{false};
    std::atomic<int> mClosed{0};
    std::atomic<long> mSent{0};
    std::thread mThread;
};

// Sends the request times, one connection after another, and returns the longest time from
// connecting to the server's close, in seconds; each answer is appended to answers.
double slowestExchange(unsigned port, const std::string& request, int times,
                       std::vector<std::string>* answers);

}  // namespace testsupport
