// Error kinds, options, protocols and the exception of the socket layer.
#pragma once

#include <stdexcept>
#include <string>

namespace PACC {
namespace Socket {

// Kinds of socket failures; the names are what getMessage() prints.
enum Error {
    AddressInUse = 0,         // EADDRINUSE
    AddressNotAvailable = 1,  // EADDRNOTAVAIL
    BadDescriptor = 2,        // EBADF, ENOTSOCK; operation on a port without descriptor
    BadMessage = 3,
    ConnectionClosed = 4,   // EINTR, EPIPE, ECONNRESET; the peer closed the connection
    ConnectionRefused = 5,  // ECONNREFUSED
    DatagramTooLong = 6,    // EMSGSIZE
    InvalidOption = 7,      // ENOPROTOOPT
    IsConnected = 8,        // EISCONN
    NotConnected = 9,       // ENOTCONN
    OpNotSupported = 10,
    PrivilegedPort = 11,  // EACCES
    TimeOut = 12,         // EAGAIN, ETIMEDOUT; connect time-out
    OtherError = 13       // every other number
};

// Socket options understood by Port::setSockOpt() and Port::getSockOpt().
enum Option {
    KeepAlive = 0,          // integer flag
    Linger = 1,             // seconds; negative switches lingering off
    NoDelay = 2,            // integer flag, TCP level
    SocketType = 3,         // read only
    ReuseAddress = 4,       // integer flag
    ReceiveBufferSize = 5,  // bytes
    SendBufferSize = 6,     // bytes
    ReceiveTimeOut = 7,     // seconds with fraction; 0 = none
    SendTimeOut = 8         // seconds with fraction; 0 = none
};

enum Protocol { StreamProtocol = 0, DatagramProtocol = 1, OtherProtocol = 2 };

// Failure of a socket call: a kind, the native error number (0 when built from a kind)
// and a text (the what() text).
class Exception : public std::runtime_error {
  public:
    Exception(Error kind, const std::string& message);
    Exception(int nativeError, const std::string& message);
    Exception(const Exception& other) = default;

    Error getErrorCode() const { return mError; }
    int getNativeError() const { return mNativeError; }

    // "<kind> (<native>): <text>", or "<kind>: <text>" when the native number is 0.
    std::string getMessage() const;

    static Error convertNativeError(int nativeError);

  private:
    Error mError;
    int mNativeError;
};

}  // namespace Socket
}  // namespace PACC
