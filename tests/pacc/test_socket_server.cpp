// Listener pool: taken ports, serving on after failed connections, halting, misuse.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "pacc/SocketTCPServer.h"
#include "pacc/loopback.h"

using namespace PACC::Socket;
using paccsupport::localAddress;

namespace {

const double kPollSeconds = 0.05;
// A poll period no halt should ever wait for.
const double kLongPollSeconds = 30.0;
const double kPromptStopSeconds = 0.5;
const long kConnectMillis = 2000;

// Echoes one message per connection; "throw-std" and "throw-int" make the handler raise,
// "hold" keeps the connection until the client closes it.
class EchoServer : public TCPServer {
  public:
    explicit EchoServer(unsigned threads, double pollSeconds = kPollSeconds) : TCPServer(0, 4) {
        run(threads, pollSeconds);
    }
    ~EchoServer() override {
        halt();
        wait();
    }
    unsigned port() const { return getSockAddress().getPortNumber(); }
    std::atomic<int> served{0};

  protected:
    // The pool catches what a connection raises (the tests below raise on purpose).
    void main(int descriptor, const ServerThread*) override {  // NOLINT(bugprone-exception-escape)
        PACC::Socket::TCP connection(descriptor);
        connection.setSockOpt(ReceiveTimeOut, 5);
        char buffer[512];
        unsigned count = 0;
        connection.receiveMessage(buffer, &count, sizeof(buffer));
        std::string request(buffer, count);
        if (request == "throw-std") throw std::runtime_error("handler failed");
        if (request == "throw-int") throw 7;
        if (request == "hold") {
            connection.sendMessage("held", 4);
            connection.receiveMessage(buffer, &count, sizeof(buffer));  // until the client closes
        }
        ++served;  // before the answer, so a client that got it sees the count
        connection.sendMessage(request.data(), static_cast<unsigned>(request.size()));
    }
};

std::string exchange(unsigned port, const std::string& request) {
    TCP client;
    client.connect_withTimeout(localAddress(port), kConnectMillis);
    client.setSockOpt(ReceiveTimeOut, 5);
    client.sendMessage(request.data(), static_cast<unsigned>(request.size()));
    char buffer[512];
    unsigned count = 0;
    client.receiveMessage(buffer, &count, sizeof(buffer));
    return std::string(buffer, count);
}

}  // namespace

TEST(SocketServer, BindOnATakenPortRaisesAddressInUse) {
    EchoServer first(1);
    unsigned port = first.port();
    struct Second : TCPServer {
        explicit Second(unsigned p) : TCPServer(p, 0) {}
        void main(int, const ServerThread*) override {}
    };
    try {
        Second second(port);
        FAIL() << "bind on a taken port succeeded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getErrorCode(), AddressInUse);
        EXPECT_EQ(e.getNativeError(), 98);
        EXPECT_EQ(e.getMessage(),
                  "AddressInUse (98): Port::bind() unable to bind port: " + std::to_string(port));
    }
    EXPECT_EQ(exchange(port, "still here"), "still here");
}

TEST(SocketServer, OneThreadPoolKeepsServingAfterAFailedConnection) {
    const struct {
        const char* request;  // nullptr: connect and close without sending
        const char* printed;
    } cases[] = {
        {nullptr, "ConnectionClosed: Port::receive() operation incomplete"},
        {"throw-std", "handler failed"},
        {"throw-int", "unknown exception"},
    };
    EchoServer server(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        testing::internal::CaptureStderr();
        {
            TCP client;
            client.connect_withTimeout(localAddress(server.port()), kConnectMillis);
            if (c.request != nullptr) {
                client.sendMessage(c.request, static_cast<unsigned>(std::string(c.request).size()));
            }
        }
        // One pool thread serves in order: this answer comes after the failure was handled.
        std::string answer = exchange(server.port(), "ping");
        std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, "ping");
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
    }
    EXPECT_EQ(server.served, 3);
}

TEST(SocketServer, AcceptLockIsNotHeldWhileServing) {
    EchoServer server(2);
    TCP holder;
    holder.connect_withTimeout(localAddress(server.port()), kConnectMillis);
    holder.setSockOpt(ReceiveTimeOut, 5);
    holder.sendMessage("hold", 4);
    char buffer[16];
    unsigned count = 0;
    holder.receiveMessage(buffer, &count, sizeof(buffer));
    ASSERT_EQ(std::string(buffer, count), "held");
    // The first pool thread is busy; the second one serves meanwhile.
    EXPECT_EQ(exchange(server.port(), "second"), "second");
    holder.close();
}

// halt() wakes the polling thread and those queued on the accept lock, whatever the period.
TEST(SocketServer, HaltStopsThePoolAtOnceWithALongPollPeriod) {
    const struct {
        unsigned threads;
        bool servedFirst;
    } cases[] = {{1, false}, {1, true}, {3, false}, {3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.threads) + (c.servedFirst ? " threads, served" : " threads"));
        EchoServer server(c.threads, kLongPollSeconds);
        if (c.servedFirst) {
            EXPECT_EQ(exchange(server.port(), "one"), "one");
        }
        auto start = std::chrono::steady_clock::now();
        server.halt();
        server.wait();
        double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(elapsed, kPromptStopSeconds);
    }
}

// A pool run again after a halt waits for connections again instead of stopping at once.
TEST(SocketServer, PoolRunAgainAfterAHaltServesAgain) {
    EchoServer server(1, kLongPollSeconds);
    server.halt();
    server.wait();
    server.run(1, kLongPollSeconds);
    EXPECT_EQ(exchange(server.port(), "again"), "again");
}

TEST(SocketServer, HaltStopsThePoolWithinOnePollTimeOut) {
    auto server = std::make_unique<EchoServer>(3);
    EXPECT_EQ(exchange(server->port(), "one"), "one");
    auto start = std::chrono::steady_clock::now();
    server->halt();
    server->wait();
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(elapsed, 1.0);
    server.reset();
}

TEST(SocketServerDeathTest, DestroyingARunningPoolEndsTheProcessWith255) {
#if defined(__SANITIZE_THREAD__)
    // The misuse itself (the destructor races with the pool thread, which asks the server for
    // its next connection) is what the thread sanitizer reports, before the assert can end the
    // process.
    GTEST_SKIP() << "deliberate misuse of a running pool";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Unhalted : TCPServer {
        Unhalted() : TCPServer(0, 0) { run(1, kPollSeconds); }
        void main(int descriptor, const ServerThread*) override {
            PACC::Socket::TCP connection(descriptor);
        }
    };
    EXPECT_EXIT(
        {
            Unhalted* server = new Unhalted;
            delete server;
        },
        testing::ExitedWithCode(255),
        "\\*\\*\\*\\*\\* PACC assert failed \\*\\*\\*\\*\\*\nin .*:[0-9]+\n"
        "Destructor called without first halting the server and waiting for the threads to "
        "terminate\\. Please correct the situation because it is potentially very hazardous!\n"
        "\\*{30}\n");
}
