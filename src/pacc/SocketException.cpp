// Exception of the socket layer: native error mapping and message form.
#include "pacc/SocketException.h"

#include <cerrno>

namespace PACC {
namespace Socket {

namespace {
// Indexed by Error value, so the order must follow the enum's numbering from AddressInUse (0) to
// OtherError (13).
const char* const kErrorNames[] = {
    "AddressInUse",      "AddressNotAvailable", "BadDescriptor", "BadMessage",  "ConnectionClosed",
    "ConnectionRefused", "DatagramTooLong",     "InvalidOption", "IsConnected", "NotConnected",
    "OpNotSupported",    "PrivilegedPort",      "TimeOut",       "OtherError"};
}  // namespace

// A native number of 0 marks an exception built from a kind; getMessage() then prints no number.
Exception::Exception(Error kind, const std::string& message)
    : std::runtime_error(message), mError(kind), mNativeError(0) {}

Exception::Exception(int nativeError, const std::string& message)
    : std::runtime_error(message),
      mError(convertNativeError(nativeError)),
      mNativeError(nativeError) {}

// Several numbers share a kind, e.g. EPIPE and ECONNRESET both give ConnectionClosed; any number
// not listed, 0 included, gives OtherError.
Error Exception::convertNativeError(int nativeError) {
    switch (nativeError) {
        case EADDRINUSE:
            return AddressInUse;
        case EADDRNOTAVAIL:
            return AddressNotAvailable;
        case EBADF:
        case ENOTSOCK:
            return BadDescriptor;
        case EINTR:
        case EPIPE:
        case ECONNRESET:
            return ConnectionClosed;
        case ECONNREFUSED:
            return ConnectionRefused;
        case EMSGSIZE:
            return DatagramTooLong;
        case ENOPROTOOPT:
            return InvalidOption;
        case EISCONN:
            return IsConnected;
        case ENOTCONN:
            return NotConnected;
        case EACCES:
            return PrivilegedPort;
        // A receive or send time-out set through SO_RCVTIMEO or SO_SNDTIMEO fails with EAGAIN, so
        // it reads as TimeOut.
        case EAGAIN:
        case ETIMEDOUT:
            return TimeOut;
        default:
            return OtherError;
    }
}

std::string Exception::getMessage() const {
    // E.g. OtherError built from a kind with the text "x" gives "OtherError: x".
    std::string text = kErrorNames[mError];
    if (mNativeError != 0) {
        text += " (" + std::to_string(mNativeError) + "): ";
    } else {
        text += ": ";
    }
    return text + what();
}

}  // namespace Socket
}  // namespace PACC
