// IPv4 socket descriptor: life cycle, connections, data transfer, options and waits.
#include "pacc/SocketPort.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace PACC {
namespace Socket {

namespace {
// Option values run from 0 to 8; setSockOpt() refuses any index outside that range.
const int kOptionCount = 9;
// A zero timeval means no time-out, so a tiny positive value such as 0.0000004 s, which truncates
// to 0 µs, is raised to this instead of switching the time-out off.
const double kMinTimeOut = 0.001;  // smallest non-zero socket time-out and data wait
const int kNoDescriptor = -1;      // a poll() entry that poll() leaves out

std::string numberText(long number) {
    return std::to_string(number);
}

sockaddr_in makeSockAddr(unsigned port, const std::string& ip) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    // An empty ip stands for every local address, as bind() uses it.
    if (ip.empty()) {
        address.sin_addr.s_addr = htonl(INADDR_ANY);
    } else {
        inet_pton(AF_INET, ip.c_str(), &address.sin_addr);
    }
    return address;
}

Address toAddress(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
    // The text is already dotted, so Address takes it as both name and address without a resolver
    // call.
    return Address(ntohs(address.sin_port), text);
}

// Microsecond precision: 2.5 gives 2 s and 500000000 ns; callers keep seconds non-negative.
timespec toTimespec(double seconds) {
    timespec duration;
    duration.tv_sec = static_cast<time_t>(seconds);
    long micros = static_cast<long>(1e6 * (seconds - static_cast<double>(duration.tv_sec)));
    duration.tv_nsec = micros * 1000L;
    return duration;
}

// Polls one descriptor; returns poll's result and the reported events.
int pollOne(int descriptor, short events, const timespec& limit, short* reported) {
    pollfd entry{descriptor, events, 0};
    // reported is set even after a time-out, when revents is 0.
    int result = ppoll(&entry, 1, &limit, nullptr);
    *reported = entry.revents;
    return result;
}

// Counts the conditions a select() would report: readable, writable, exceptional.
int readyConditions(short events) {
    int count = 0;
    // POLLERR counts both as readable and as writable, so an error alone counts 2, as does POLLIN
    // with POLLOUT.
    if (events & (POLLIN | POLLHUP | POLLERR)) ++count;
    if (events & (POLLOUT | POLLERR)) ++count;
    if (events & POLLPRI) ++count;
    return count;
}
}  // namespace

// Takes over an existing descriptor, e.g. one from accept(); the destructor closes it.
Port::Port(int descriptor) : mDescriptor(descriptor) {}

Port::Port(Protocol protocol) : mDescriptor(-1) {
    open(protocol);
}

Port::~Port() {
    try {
        // close() can throw; an exception leaving a destructor would end the program, so it is
        // printed instead.
        close();
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.getMessage().c_str());
    }
}

void Port::open(Protocol protocol) {
    int type;
    // An unsupported protocol throws before the held descriptor is touched.
    if (protocol == StreamProtocol) {
        type = SOCK_STREAM;
    } else if (protocol == DatagramProtocol) {
        type = SOCK_DGRAM;
    } else {
        throw Exception(OtherError, "Port::open() unsupported socket protocol");
    }
    close();  // a descriptor held so far is not leaked
    mDescriptor = ::socket(AF_INET, type, 0);
    if (mDescriptor < 0) {
        mDescriptor = -1;
        throw Exception(BadDescriptor, "Port::open() unable to allocate socket descriptor");
    }
}

void Port::close() {
    // Closing a port already closed does nothing; shutdown() first ends both directions, and its
    // result is not checked, so an unconnected socket, where it fails, is still closed.
    if (mDescriptor < 0) return;
    ::shutdown(mDescriptor, SHUT_RDWR);
    int descriptor = mDescriptor;
    // Linux releases the number even when close() reports a failure; never close it twice.
    mDescriptor = -1;
    if (::close(descriptor) != 0) {
        throw Exception(errno, "Port::close() unable to close (or bad) socket descriptor");
    }
}

void Port::bind(unsigned port) {
    if (mDescriptor < 0) throw Exception(BadDescriptor, "Port::bind() invalid socket");
    // Binds the port on every local address.
    sockaddr_in address = makeSockAddr(port, "");
    if (::bind(mDescriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        throw Exception(errno, "Port::bind() unable to bind port: " + numberText(port));
    }
}

void Port::listen(unsigned backlog) {
    if (mDescriptor < 0) throw Exception(BadDescriptor, "Port::listen() invalid socket");
    if (::listen(mDescriptor, static_cast<int>(backlog)) != 0) {
        throw Exception(errno, "Port::listen() unable to listen to port");
    }
}

int Port::accept() {
    if (mDescriptor < 0) throw Exception(BadDescriptor, "Port::accept() invalid socket");
    // The peer's address is not asked for; the new descriptor belongs to the caller, who must
    // close it or wrap it in a Port.
    int connection = ::accept(mDescriptor, nullptr, nullptr);
    if (connection < 0) throw Exception(errno, "Port::acept() unable to accept connection");
    return connection;
}

void Port::connect(const Address& address) {
    if (mDescriptor < 0) throw Exception(BadDescriptor, "Port::connect() invalid socket");
    sockaddr_in target = makeSockAddr(address.getPortNumber(), address.getIPAddress());
    // Blocks until the connection is made or refused; connect_withTimeout() bounds that wait.
    if (::connect(mDescriptor, reinterpret_cast<sockaddr*>(&target), sizeof(target)) != 0) {
        throw Exception(errno, "Port::connect() unable to connect to server: \"" +
                                   address.getHostName() +
                                   "\" at port:" + numberText(address.getPortNumber()));
    }
}

void Port::setBlocking(bool blocking, const std::string& prefix, const char* step) {
    // Read-modify-write keeps every other status flag as it was.
    int flags = fcntl(mDescriptor, F_GETFL);
    if (flags < 0) {
        // errno is copied before the message is built, as the string work may change it.
        int error = errno;
        throw Exception(error, prefix + "Port::connect_withTimeout() " + step +
                                   " fcntl(..., F_GETFL) (" + numberText(error) + ")");
    }
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    if (fcntl(mDescriptor, F_SETFL, flags) < 0) {
        int error = errno;
        throw Exception(error, prefix + "Port::connect_withTimeout() " + step +
                                   " fcntl(..., F_SETFL) (" + numberText(error) + ")");
    }
}

void Port::waitForConnection(int connectError, long milliseconds, const std::string& prefix) {
    // Negative waits become 0; 2500 ms gives 2 s and 500000000 ns.
    if (milliseconds < 0) milliseconds = 0;
    timespec limit;
    limit.tv_sec = milliseconds / 1000;
    float fraction = static_cast<float>(milliseconds) / 1000.0f - static_cast<float>(limit.tv_sec);
    limit.tv_nsec = static_cast<long>(1e6f * fraction) * 1000L;
    short reported = 0;
    // A non-blocking connect reports its end, success or failure, by making the socket writable.
    int result = pollOne(mDescriptor, POLLOUT | POLLPRI, limit, &reported);
    // An interrupted wait falls through to the time-out below.
    if (result < 0 && errno != EINTR) {
        int error = errno;
        throw Exception(error, prefix + "Port::connect_withTimeout() Error connecting (" +
                                   numberText(error) + ")");
    }
    if (result <= 0) {
        // No answer in time: always a time-out, whatever errno holds now.
        throw Exception(ETIMEDOUT,
                        prefix + "Port::connect_withTimeout() Timeout in select() - Cancelling!");
    }
    int pending = 0;
    socklen_t length = sizeof(pending);
    // SO_ERROR holds the outcome of the finished connect: 0 on success, otherwise its error
    // number.
    if (getsockopt(mDescriptor, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) {
        int error = errno;
        throw Exception(error, prefix + "Port::connect_withTimeout() Error in getsockopt() (" +
                                   numberText(error) + ")");
    }
    // connectError, the EINPROGRESS of the first attempt, goes only into the text.
    if (pending != 0) {
        // The kind follows the connection's own error (a refusal is ConnectionRefused).
        throw Exception(pending, prefix +
                                     "Port::connect_withTimeout() Error in delayed connection() (" +
                                     numberText(connectError) + ")(" + numberText(pending) + ")");
    }
}

void Port::connect_withTimeout(const Address& address, long milliseconds) {
    // The prefix leads every message thrown below except the invalid-socket one.
    std::string prefix = "unable to connect to ip: \"" + address.getHostName() +
                         "\" at port:" + numberText(address.getPortNumber()) + "\n";
    if (mDescriptor < 0) throw Exception(BadDescriptor, "Port::connect() invalid socket");
    // Non-blocking, so connect() returns at once and the wait below can be bounded.
    setBlocking(false, prefix, "Error");
    sockaddr_in target = makeSockAddr(address.getPortNumber(), address.getIPAddress());
    // An immediate success skips the wait.
    if (::connect(mDescriptor, reinterpret_cast<sockaddr*>(&target), sizeof(target)) != 0) {
        int error = errno;
        // EINPROGRESS means the attempt goes on in the background; any other error ends it now.
        if (error != EINPROGRESS) {
            throw Exception(error, prefix + "Port::connect_withTimeout() Error connecting (" +
                                       numberText(error) + ")");
        }
        waitForConnection(error, milliseconds, prefix);
    }
    // Only reached without a throw; when any step above throws, the descriptor stays in whatever
    // mode it had reached.
    setBlocking(true, prefix, "Error2");
}

void Port::send(const char* data, unsigned count) {
    if (mDescriptor < 0) throw Exception(BadDescriptor, "Port::send() invalid socket");
    unsigned sent = 0;
    // send() may take fewer bytes than offered, so the rest is sent again from where it stopped;
    // MSG_NOSIGNAL turns a broken connection into EPIPE rather than a signal.
    while (sent < count) {
        ssize_t result = ::send(mDescriptor, data + sent, count - sent, MSG_NOSIGNAL);
        if (result < 0) throw Exception(errno, "Port::send() operation incomplete");
        // A send that takes nothing is taken as a closed peer: the port is closed before the
        // throw.
        if (result == 0) {
            close();
            throw Exception(ConnectionClosed, "Port::send() operation incomplete");
        }
        sent += static_cast<unsigned>(result);
    }
}

unsigned Port::receive(char* buffer, unsigned maximum) {
    if (mDescriptor < 0) throw Exception(BadDescriptor, "Port::receive() invalid socket");
    if (maximum == 0) return 0;  // nothing asked: not a sign of a closed peer
    // One recv, which may return fewer than maximum bytes, so a caller wanting an exact count must
    // call again.
    ssize_t result = ::recv(mDescriptor, buffer, maximum, MSG_NOSIGNAL);
    if (result < 0) throw Exception(errno, "Port::receive() operation incomplete");
    // 0 means the peer closed; the port is closed, so later calls get BadDescriptor.
    if (result == 0) {
        close();
        throw Exception(ConnectionClosed, "Port::receive() operation incomplete");
    }
    return static_cast<unsigned>(result);
}

void Port::sendTo(const char* data, unsigned count, const Address& address) {
    if (mDescriptor < 0) throw Exception(BadDescriptor, "Port::sendTo() invalid socket");
    sockaddr_in target = makeSockAddr(address.getPortNumber(), address.getIPAddress());
    ssize_t result = ::sendto(mDescriptor, data, count, MSG_NOSIGNAL,
                              reinterpret_cast<sockaddr*>(&target), sizeof(target));
    if (result < 0) throw Exception(errno, "Port::sendTo() operation incomplete");
    // A datagram goes out whole or not at all, so a short count is reported as ConnectionClosed.
    if (static_cast<unsigned>(result) != count) {
        throw Exception(ConnectionClosed, "Port::sendTo() operation incomplete");
    }
}

unsigned Port::receiveFrom(char* buffer, unsigned maximum, Address& sender) {
    if (mDescriptor < 0) throw Exception(BadDescriptor, "Port::receiveFrom() invalid socket");
    sockaddr_in source{};
    socklen_t length = sizeof(source);
    ssize_t result = ::recvfrom(mDescriptor, buffer, maximum, MSG_NOSIGNAL,
                                reinterpret_cast<sockaddr*>(&source), &length);
    // An empty datagram returns 0 here; unlike receive(), this neither closes the port nor throws.
    if (result < 0) throw Exception(errno, "Port::receiveFrom() operation incomplete");
    // sender is overwritten only after a successful receive.
    sender = toAddress(source);
    return static_cast<unsigned>(result);
}

Address Port::getSockAddress() const {
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    // After bind(0) this gives the port the system chose.
    if (getsockname(mDescriptor, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        throw Exception(OtherError, "Port::getSockAddress() unable to retrieve socket address");
    }
    return toAddress(local);
}

Address Port::getPeerAddress() const {
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    if (getpeername(mDescriptor, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        // Any failure, an unconnected socket included, is reported as NotConnected.
        throw Exception(NotConnected, "Port::getPeerAddress() unable to retrieve peer address");
    }
    return toAddress(peer);
}

Protocol Port::getProtocol() const {
    int type = static_cast<int>(getSockOpt(SocketType));
    if (type == SOCK_STREAM) return StreamProtocol;
    if (type == SOCK_DGRAM) return DatagramProtocol;
    return OtherProtocol;
}

int Port::convertToNativeOption(Option option) {
    // Each Option maps to one native option; the callers choose the level, TCP for NoDelay and
    // socket level for the rest.
    switch (option) {
        case KeepAlive:
            return SO_KEEPALIVE;
        case Linger:
            return SO_LINGER;
        case NoDelay:
            return TCP_NODELAY;
        case SocketType:
            return SO_TYPE;
        case ReuseAddress:
            return SO_REUSEADDR;
        case ReceiveBufferSize:
            return SO_RCVBUF;
        case SendBufferSize:
            return SO_SNDBUF;
        case ReceiveTimeOut:
            return SO_RCVTIMEO;
        case SendTimeOut:
            return SO_SNDTIMEO;
    }
    // Reached only for a value outside the enum, e.g. a cast integer.
    throw Exception(OtherError, "Port::convertToNativeOption() unknown socket option");
}

void Port::setSockOpt(Option option, double value) {
    int index = static_cast<int>(option);
    // SocketType is read-only, so setting it is refused like an unknown option.
    if (index < 0 || index >= kOptionCount || option == SocketType) {
        throw Exception(OtherError, "Port::setSockOpt() unsupported socket option");
    }
    int level = option == NoDelay ? IPPROTO_TCP : SOL_SOCKET;
    int native = convertToNativeOption(option);
    int result;
    if (option == Linger) {
        linger setting{};
        // A negative value switches lingering off; 5.7 switches it on for 5 s.
        setting.l_onoff = value >= 0 ? 1 : 0;
        setting.l_linger = value >= 0 ? static_cast<int>(value) : 0;
        result = setsockopt(mDescriptor, level, native, &setting, sizeof(setting));
    } else if (option == ReceiveTimeOut || option == SendTimeOut) {
        if (value < 0) value = 0;
        // E.g. 0.0005 becomes 0.001, and 1.5 becomes 1 s and 500000 µs; 0 stays 0, no time-out.
        if (value > 0 && value < kMinTimeOut) value = kMinTimeOut;
        timeval limit{};
        limit.tv_sec = static_cast<time_t>(value);
        limit.tv_usec = static_cast<suseconds_t>(1e6 * (value - static_cast<double>(limit.tv_sec)));
        result = setsockopt(mDescriptor, level, native, &limit, sizeof(limit));
    } else {
        // Flags and sizes are truncated: 1.9 sets 1.
        int number = static_cast<int>(value);
        result = setsockopt(mDescriptor, level, native, &number, sizeof(number));
    }
    if (result != 0) throw Exception(errno, "Port::setSockOpt() unable to set socket option");
}

double Port::getSockOpt(Option option) const {
    int native = convertToNativeOption(option);
    int level = option == NoDelay ? IPPROTO_TCP : SOL_SOCKET;
    const char* failure = "Port::getSockOpt() unable to retrieve socket option";
    if (option == Linger) {
        linger setting{};
        socklen_t length = sizeof(setting);
        if (getsockopt(mDescriptor, level, native, &setting, &length) != 0) {
            throw Exception(errno, failure);
        }
        // The inverse of setSockOpt(): lingering off reads as -1.
        return setting.l_onoff ? static_cast<double>(setting.l_linger) : -1.0;
    }
    if (option == ReceiveTimeOut || option == SendTimeOut) {
        timeval limit{};
        socklen_t length = sizeof(limit);
        if (getsockopt(mDescriptor, level, native, &limit, &length) != 0) {
            throw Exception(errno, failure);
        }
        // Seconds with fraction, e.g. 1 s and 500000 µs read as 1.5.
        return static_cast<double>(limit.tv_sec) + static_cast<double>(limit.tv_usec) / 1e6;
    }
    int number = 0;
    socklen_t length = sizeof(number);
    if (getsockopt(mDescriptor, level, native, &number, &length) != 0) {
        throw Exception(errno, failure);
    }
    return number;
}

bool Port::waitForActivity(double seconds) const {
    // Without a wake descriptor only the port itself can end the wait early.
    return waitForActivity(seconds, kNoDescriptor);
}

bool Port::waitForActivity(double seconds, int wakeDescriptor) const {
    // A closed port or a negative wait returns false without polling.
    if (mDescriptor < 0 || seconds < 0) return false;
    pollfd entries[] = {{mDescriptor, POLLIN | POLLOUT | POLLPRI, 0}, {wakeDescriptor, POLLIN, 0}};
    const timespec limit = toTimespec(seconds);
    int result = ppoll(entries, sizeof entries / sizeof entries[0], &limit, nullptr);
    // A time-out, a failure or a readable wake descriptor all give false, even when the port has
    // events too.
    if (result <= 0 || (entries[1].revents & POLLIN) != 0) return false;
    // True only when exactly one condition holds: POLLOUT alone counts 1 and gives true, while
    // POLLIN with POLLOUT counts 2 and gives false, as does an error.
    return readyConditions(entries[0].revents) == 1;
}

bool Port::RxDataReady(double seconds) const {
    if (mDescriptor < 0) return false;
    // A wait below 1 ms, 0 or negative included, is raised to 1 ms.
    if (seconds < kMinTimeOut) seconds = kMinTimeOut;
    short reported = 0;
    int result = pollOne(mDescriptor, POLLIN, toTimespec(seconds), &reported);
    // Hang-up and error count as ready, so the next receive() meets the end or the failure.
    return result > 0 && (reported & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace Socket
}  // namespace PACC
