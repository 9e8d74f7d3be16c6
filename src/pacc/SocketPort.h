// One IPv4 socket descriptor with bind, listen, accept, connect, send, receive and options.
#pragma once

#include <string>

#include "pacc/SocketAddress.h"
#include "pacc/SocketException.h"

namespace PACC {
namespace Socket {

// Owns one descriptor (-1 = none) and closes it on destruction. Every failure raises
// PACC::Socket::Exception; nothing is logged. Sends never raise SIGPIPE (suppressed per
// call) and waits use poll(), so any descriptor number is fine.
class Port {
  public:
    explicit Port(int descriptor);                      // wraps e.g. an accepted connection
    explicit Port(Protocol protocol = StreamProtocol);  // opens a new socket
    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    void open(Protocol protocol);
    void close();  // shuts down and closes; no-op without descriptor

    void bind(unsigned port);  // all interfaces
    void listen(unsigned backlog);
    int accept();  // the new connection's descriptor, owned by the caller

    void connect(const Address& address);  // blocking
    // Connects within `milliseconds`; raises TimeOut when no answer comes in time.
    void connect_withTimeout(const Address& address, long milliseconds);

    void send(const char* data, unsigned count);       // all bytes or raises
    unsigned receive(char* buffer, unsigned maximum);  // one receive, at most maximum
    void sendTo(const char* data, unsigned count, const Address& address);
    unsigned receiveFrom(char* buffer, unsigned maximum, Address& sender);

    Address getSockAddress() const;  // local end (the bound port, also after bind(0))
    Address getPeerAddress() const;  // remote end
    Protocol getProtocol() const;
    int getDescriptor() const { return mDescriptor; }  // -1 when none

    void setSockOpt(Option option, double value);
    double getSockOpt(Option option) const;
    static int convertToNativeOption(Option option);

    // True when the descriptor shows exactly one ready condition (readable, writable or
    // exceptional) within `seconds`; false on time-out or failure.
    bool waitForActivity(double seconds) const;
    // The same wait, cut short with false as soon as wakeDescriptor turns readable (a
    // descriptor below 0 is ignored).
    bool waitForActivity(double seconds, int wakeDescriptor) const;
    // True when the descriptor becomes readable within `seconds` (at least 1 ms).
    bool RxDataReady(double seconds) const;

  private:
    void waitForConnection(int socketFd, long milliseconds, const std::string& prefix);
    void setBlocking(bool blocking, const std::string& prefix, const char* step);

    int mDescriptor;
};

}  // namespace Socket
}  // namespace PACC
