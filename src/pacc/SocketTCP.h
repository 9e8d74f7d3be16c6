// TCP stream connection with the message-level calls used by listeners and host links.
#pragma once

#include "pacc/SocketPort.h"

namespace PACC {
namespace Socket {

class TCP : public Port {
  public:
    TCP();                         // opens a stream socket
    explicit TCP(int descriptor);  // wraps a connected descriptor (owns it)
    void close() { Port::close(); }

    // Closes the current descriptor, opens a fresh one and connects within `milliseconds`.
    // A time-out raises TimeOut; a refusal ConnectionRefused.
    void connect_withTimeout(const Address& address, long milliseconds);

    // One receive of at most `capacity` bytes into `buffer` (which holds at least that
    // many); the byte count goes to *count; no terminator is added. A peer that closed
    // raises ConnectionClosed, a receive time-out raises TimeOut.
    void receiveMessage(char* buffer, unsigned* count, unsigned capacity);
    // One receive of at most `maximum` bytes (0 or less receives nothing).
    void receiveMessagePOS(char* buffer, unsigned* count, int maximum);

    bool RecvDataReady(double seconds) { return RxDataReady(seconds); }
    void sendMessage(const char* data, unsigned count) { send(data, count); }
};

}  // namespace Socket
}  // namespace PACC
