// Socket layer: error kinds and texts, options, addresses, connects, sends and receives.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "pacc/SocketTCP.h"
#include "pacc/loopback.h"

using namespace PACC::Socket;
using paccsupport::localAddress;
using paccsupport::Loopback;

namespace {

// Runs `action` and returns the socket exception it raises (fails when none is raised).
Exception raisedBy(const std::function<void()>& action) {
    // Only PACC::Socket::Exception is caught here; any other exception leaves the lambda uncaught
    // and gtest reports the test as failed with that exception's text.
    try {
        action();
    } catch (const Exception& e) {
        return e;
    }
    // When the action returns normally the failure is recorded, and an OtherError exception with
    // the text "(none)" is returned so the caller's comparisons still run and print a readable
    // mismatch.
    ADD_FAILURE() << "no PACC::Socket::Exception raised";
    return Exception(OtherError, "(none)");
}

// The first line of what() for a failed connect to the loopback address, ending in a newline; the
// detail from connect_withTimeout follows it on the next line.
std::string connectPrefix(unsigned port) {
    return "unable to connect to ip: \"127.0.0.1\" at port:" + std::to_string(port) + "\n";
}

// compare(0, n, prefix) clamps n to the text's length, so a text shorter than the prefix compares
// unequal instead of throwing.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The size test comes first because text.size() - suffix.size() is unsigned and would wrap around
// for a shorter text.
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// Several native numbers share one kind: EBADF and ENOTSOCK give BadDescriptor, EINTR, EPIPE and
// ECONNRESET give ConnectionClosed, EAGAIN and ETIMEDOUT give TimeOut; numbers with no kind of
// their own, such as EINPROGRESS and EINVAL, fall to OtherError.
TEST(SocketException, NativeNumbersMapToKinds) {
    const struct {
        int native;
        Error kind;
    } cases[] = {
        {EADDRINUSE, AddressInUse},     {EADDRNOTAVAIL, AddressNotAvailable},
        {EBADF, BadDescriptor},         {ENOTSOCK, BadDescriptor},
        {EINTR, ConnectionClosed},      {EPIPE, ConnectionClosed},
        {ECONNRESET, ConnectionClosed}, {ECONNREFUSED, ConnectionRefused},
        {EMSGSIZE, DatagramTooLong},    {ENOPROTOOPT, InvalidOption},
        {EISCONN, IsConnected},         {ENOTCONN, NotConnected},
        {EACCES, PrivilegedPort},       {EAGAIN, TimeOut},
        {ETIMEDOUT, TimeOut},           {EINPROGRESS, OtherError},
        {EINVAL, OtherError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.native);
        // Both the static conversion and the constructor taking a native number are checked, and
        // the constructor must keep the raw number beside the kind it maps to.
        EXPECT_EQ(Exception::convertNativeError(c.native), c.kind);
        Exception e(c.native, "text");
        EXPECT_EQ(e.getErrorCode(), c.kind);
        EXPECT_EQ(e.getNativeError(), c.native);
    }
}

// Built from a native number, the message reads kind, the number in parentheses, then the text;
// built from a kind, the parentheses are left out.
TEST(SocketException, MessageForms) {
    const struct {
        Exception exception;
        const char* message;
    } cases[] = {
        {Exception(98, "Port::bind() unable to bind port: 30101"),
         "AddressInUse (98): Port::bind() unable to bind port: 30101"},
        {Exception(ConnectionClosed, "Port::receive() operation incomplete"),
         "ConnectionClosed: Port::receive() operation incomplete"},
        {Exception(11, "Port::receive() operation incomplete"),
         "TimeOut (11): Port::receive() operation incomplete"},
        {Exception(OpNotSupported, "x"), "OpNotSupported: x"},
        {Exception(BadMessage, "y"), "BadMessage: y"},
        {Exception(EINVAL, "z"), "OtherError (22): z"},
    };
    for (const auto& c : cases) {
        // Each message is read from a copy, so the kind, number and text must all survive copy
        // construction.
        Exception copy(c.exception);
        EXPECT_EQ(copy.getMessage(), c.message);
    }
}

// The port's descriptor is closed before any call, so every operation must refuse with
// BadDescriptor and name itself; connect_withTimeout reports under Port::connect().
TEST(SocketPort, OperationsWithoutDescriptorRaiseBadDescriptor) {
    Port port(StreamProtocol);
    port.close();
    port.close();  // closing twice does nothing
    char buffer[16];
    Address sender(0, "127.0.0.1");
    const struct {
        std::function<void()> action;
        const char* message;
    } cases[] = {
        {[&] { port.send("x", 1); }, "BadDescriptor: Port::send() invalid socket"},
        {[&] { port.receive(buffer, sizeof(buffer)); },
         "BadDescriptor: Port::receive() invalid socket"},
        {[&] { port.bind(0); }, "BadDescriptor: Port::bind() invalid socket"},
        {[&] { port.listen(1); }, "BadDescriptor: Port::listen() invalid socket"},
        {[&] { port.accept(); }, "BadDescriptor: Port::accept() invalid socket"},
        {[&] { port.connect(localAddress(1)); }, "BadDescriptor: Port::connect() invalid socket"},
        {[&] { port.connect_withTimeout(localAddress(1), 100); },
         "BadDescriptor: Port::connect() invalid socket"},
        {[&] { port.sendTo("x", 1, sender); }, "BadDescriptor: Port::sendTo() invalid socket"},
        {[&] { port.receiveFrom(buffer, sizeof(buffer), sender); },
         "BadDescriptor: Port::receiveFrom() invalid socket"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(raisedBy(c.action).getMessage(), c.message);
    }
    // The two waits on a closed port answer false instead of raising.
    EXPECT_FALSE(port.waitForActivity(0));
    EXPECT_FALSE(port.RxDataReady(0));
}

// Each read-back must fall between lowest and highest: a negative receive time-out reads back as
// 0, a linger of 10.7 s reads back in whole seconds as 10, and -1 stands for lingering off.
TEST(SocketPort, OptionsAreSetAndReadBack) {
    const struct {
        Option option;
        double value;
        double lowest;
        double highest;
    } cases[] = {
        {ReceiveTimeOut, 0.0005, 0.001, 0.02},  // raised to 1 ms (kernel ticks may round up)
        {ReceiveTimeOut, -3, 0, 0},             // no time-out
        {SendTimeOut, 2.5, 2.5, 2.5},
        {Linger, -1, -1, -1},  // lingering off
        {Linger, 10.7, 10, 10},
        {ReuseAddress, 1, 1, 1},
        {KeepAlive, 1, 1, 1},
        {NoDelay, 1, 1, 1},
    };
    TCP socket;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.option) + " = " + std::to_string(c.value));
        socket.setSockOpt(c.option, c.value);
        double read = socket.getSockOpt(c.option);
        EXPECT_GE(read, c.lowest);
        EXPECT_LE(read, c.highest);
    }
    // SocketType cannot be set, and an option value outside the enum is refused by setSockOpt with
    // the same text, while getSockOpt fails earlier, in the conversion to a native option.
    EXPECT_EQ(raisedBy([&] { socket.setSockOpt(SocketType, 1); }).getMessage(),
              "OtherError: Port::setSockOpt() unsupported socket option");
    EXPECT_EQ(raisedBy([&] { socket.setSockOpt(static_cast<Option>(9), 1); }).getMessage(),
              "OtherError: Port::setSockOpt() unsupported socket option");
    EXPECT_EQ(raisedBy([&] { socket.getSockOpt(static_cast<Option>(9)); }).getMessage(),
              "OtherError: Port::convertToNativeOption() unknown socket option");
    EXPECT_EQ(socket.getProtocol(), StreamProtocol);
    EXPECT_EQ(Port(DatagramProtocol).getProtocol(), DatagramProtocol);
    // The protocol is checked when the port is built, so an unsupported one raises from the
    // constructor itself.
    EXPECT_EQ(raisedBy([] { Port bad(OtherProtocol); }).getMessage(),
              "OtherError: Port::open() unsupported socket protocol");
}

// Numeric addresses come back unchanged, a name is resolved to its address, and getHostName
// returns the host exactly as it was given.
TEST(SocketAddress, LookupHost) {
    const struct {
        const char* host;
        const char* ip;
    } cases[] = {{"10.1.2.3", "10.1.2.3"}, {"127.0.0.1", "127.0.0.1"}, {"localhost", "127.0.0.1"}};
    for (const auto& c : cases) {
        Address address(30101, c.host);
        EXPECT_EQ(address.getIPAddress(), c.ip);
        EXPECT_EQ(address.getHostName(), c.host);
        EXPECT_EQ(address.getPortNumber(), 30101u);
    }
    // The reserved .invalid domain never resolves, so the lookup must fail with OtherError and a
    // message naming the host.
    Exception e = raisedBy([] { Address bad(1, "no-such-host.invalid"); });
    EXPECT_EQ(e.getErrorCode(), OtherError);
    EXPECT_EQ(e.getMessage(),
              "OtherError: Address::lookupHost() unable to lookup address for host "
              "no-such-host.invalid");
}

TEST(SocketConnect, ClosedLocalPortIsRefused) {
    // A bound socket that does not listen keeps the port ours and refuses connections.
    Port holder(StreamProtocol);
    holder.bind(0);
    unsigned port = holder.getSockAddress().getPortNumber();
    TCP client;
    Exception e = raisedBy([&] { client.connect_withTimeout(localAddress(port), 2000); });
    EXPECT_EQ(e.getErrorCode(), ConnectionRefused) << e.getMessage();
    std::string text = e.what();
    EXPECT_TRUE(startsWith(text, connectPrefix(port))) << text;
    // A refused connect may be reported at once or only after the wait for the delayed connection;
    // both forms are accepted, and both end in the same native number in parentheses.
    bool immediate =
        text == connectPrefix(port) + "Port::connect_withTimeout() Error connecting (111)";
    bool delayed =
        startsWith(text, connectPrefix(port) +
                             "Port::connect_withTimeout() Error in delayed connection() (") &&
        endsWith(text, ")(111)");
    EXPECT_TRUE(immediate || delayed) << text;

    // The same object connects on a fresh descriptor afterwards.
    Loopback other;
    // After a refused connect the same TCP object must reconnect; the send only succeeds if a
    // fresh connected descriptor replaced the failed one.
    client.connect_withTimeout(localAddress(other.port), 2000);
    client.sendMessage("ok", 2);
}

TEST(SocketConnect, FullBacklogTimesOut) {
    // Nobody accepts: once the listen queue is full, further connects get no answer.
    Port listener(StreamProtocol);
    listener.bind(0);
    // A backlog of 0 still lets the kernel queue a few connections, so the loop below keeps adding
    // clients, up to 16, until one of them times out.
    listener.listen(0);
    unsigned port = listener.getSockAddress().getPortNumber();
    const long timeOutMillis = 300;
    const int maxClients = 16;
    std::vector<std::unique_ptr<TCP>> clients;
    bool timedOut = false;
    for (int i = 0; i < maxClients && !timedOut; ++i) {
        clients.emplace_back(new TCP);
        auto start = std::chrono::steady_clock::now();
        try {
            clients.back()->connect_withTimeout(localAddress(port), timeOutMillis);
        } catch (const Exception& e) {
            double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ASSERT_EQ(e.getErrorCode(), TimeOut) << e.getMessage();
            EXPECT_EQ(e.getMessage(),
                      "TimeOut (110): " + connectPrefix(port) +
                          "Port::connect_withTimeout() Timeout in select() - Cancelling!");
            // The 0.29 s floor leaves 10 ms of slack under the 300 ms time-out; the 2 s ceiling
            // shows the wait was cut at the time-out and not left to the kernel.
            EXPECT_GE(elapsed, 0.29);
            EXPECT_LT(elapsed, 2.0);
            timedOut = true;
        }
    }
    // If all 16 connects succeed, no time-out was ever seen and the test fails.
    EXPECT_TRUE(timedOut);
}

TEST(SocketReceive, MessageTakesAtMostTheCallersCapacity) {
    const struct {
        unsigned capacity;
        unsigned first;
        unsigned rest;
    } cases[] = {{512, 512, 88}, {8999, 600, 0}, {100, 100, 500}};
    const unsigned waiting = 600;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        Loopback link;
        link.client.sendMessage(std::string(waiting, 'a').data(), waiting);
        ASSERT_TRUE(link.accepted->RecvDataReady(2.0));
        PACC::Socket::TCP& server = *link.accepted;
        // Loopback delivers the 600 bytes together; a short pause makes sure all are in.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // 64 bytes of 'G' past the capacity detect any write beyond what the caller allowed.
        std::vector<char> buffer(c.capacity + 64, 'G');
        unsigned count = 0;
        server.receiveMessage(buffer.data(), &count, c.capacity);
        EXPECT_EQ(count, c.first);
        for (size_t i = c.capacity; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 'G') << i;
        if (c.rest > 0) {
            ASSERT_TRUE(server.RecvDataReady(1.0));
            std::vector<char> tail(waiting);
            // The rest is read with a 600-byte capacity, so whatever remains must arrive in this
            // one call.
            server.receiveMessagePOS(tail.data(), &count, static_cast<int>(waiting));
            EXPECT_EQ(count, c.rest);
        }
        // After both reads nothing of the 600 bytes may be left on the connection.
        EXPECT_FALSE(server.RecvDataReady(0.05));
    }
}

TEST(SocketReceive, ReceiveTimeOutRaisesTimeOut) {
    Loopback link;
    // With a 0.2 s receive time-out and a client that never sends, the receive must give up rather
    // than block.
    link.accepted->setSockOpt(ReceiveTimeOut, 0.2);
    char buffer[512];
    unsigned count = 0;
    auto start = std::chrono::steady_clock::now();
    Exception e = raisedBy([&] { link.accepted->receiveMessage(buffer, &count, sizeof(buffer)); });
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(e.getErrorCode(), TimeOut);
    EXPECT_EQ(e.getMessage(), "TimeOut (11): Port::receive() operation incomplete");
    // The 0.15 s floor allows for timer rounding below the 0.2 s set; the count must stay 0 since
    // nothing arrived.
    EXPECT_GE(elapsed, 0.15);
    EXPECT_EQ(count, 0u);
}

TEST(SocketReceive, PeerThatClosesWithoutSendingClosesThePort) {
    Loopback link;
    link.client.close();
    char buffer[512];
    // The count starts at 7 so the test can see that the receive resets it to 0 even when it
    // fails.
    unsigned count = 7;
    EXPECT_EQ(raisedBy([&] {
                  link.accepted->receiveMessage(buffer, &count, sizeof(buffer));
              }).getMessage(),
              "ConnectionClosed: Port::receive() operation incomplete");
    EXPECT_EQ(count, 0u);
    // After the peer's close was reported, the port has closed its own descriptor, so a further
    // receive fails as BadDescriptor.
    EXPECT_EQ(raisedBy([&] { link.accepted->receive(buffer, sizeof(buffer)); }).getMessage(),
              "BadDescriptor: Port::receive() invalid socket");
}

TEST(SocketSend, SendToAResetPeerRaisesAndTheProcessGoesOn) {
    std::signal(SIGPIPE, SIG_DFL);  // a SIGPIPE would end this test process
    Loopback link;
    // A linger of 0 makes the close send a reset, so the client's later sends meet a reset peer.
    link.accepted->setSockOpt(Linger, 0);  // close with a reset
    link.accepted->close();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string block(4096, 'x');
    bool raised = false;
    // The first blocks may still be taken into the send buffer before the reset is seen, so up to
    // 50 blocks of 4096 bytes are tried until one raises.
    for (int i = 0; i < 50 && !raised; ++i) {
        try {
            link.client.sendMessage(block.data(), static_cast<unsigned>(block.size()));
        } catch (const Exception& e) {
            raised = true;
            EXPECT_EQ(e.getErrorCode(), ConnectionClosed) << e.getMessage();
            // what() holds only the text, without the kind prefix that getMessage adds.
            EXPECT_STREQ(e.what(), "Port::send() operation incomplete");
        }
    }
    EXPECT_TRUE(raised);
    struct sigaction after {};
    // Passing a null new action only reads the current SIGPIPE disposition, which must still be
    // the default set above.
    sigaction(SIGPIPE, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_DFL);  // the process-wide disposition is untouched
}

// The listener and the accepted socket are moved to descriptors 1500 and 1501, beyond what a
// default select() descriptor set can hold, so the waits must work there too.
TEST(SocketWait, ActivityOnListenerAndDescriptorsAbove1023) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const int high = 1500;
    // The soft limit is raised to 1564 at most, never past the hard limit; if 1500 and 1501 still
    // cannot be opened, the test is skipped.
    if (limit.rlim_cur <= static_cast<rlim_t>(high) + 1) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, high + 64);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur <= static_cast<rlim_t>(high) + 1) GTEST_SKIP() << "descriptor limit too low";

    int raw = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(raw, 0);
    // The socket is moved to descriptor 1500 and the lower copy closed, so the Port built from the
    // number wraps only the high one.
    ASSERT_EQ(::dup2(raw, high), high);
    ::close(raw);
    Port listener(high);
    listener.bind(0);
    listener.listen(4);
    unsigned port = listener.getSockAddress().getPortNumber();

    // With no client yet, a 50 ms wait must end with no activity.
    EXPECT_FALSE(listener.waitForActivity(0.05));
    TCP client;
    client.connect_withTimeout(localAddress(port), 2000);
    EXPECT_TRUE(listener.waitForActivity(2.0));

    int accepted = listener.accept();
    // The accepted connection is moved to 1501 the same way before TCP wraps it.
    ASSERT_EQ(::dup2(accepted, high + 1), high + 1);
    ::close(accepted);
    TCP server(high + 1);
    EXPECT_FALSE(server.RecvDataReady(0));  // no data: 1 ms wait
    client.sendMessage("ping", 4);
    ASSERT_TRUE(server.RecvDataReady(2.0));
    char buffer[512];
    unsigned count = 0;
    server.receiveMessage(buffer, &count, sizeof(buffer));
    EXPECT_EQ(std::string(buffer, count), "ping");
}
