// Exception of the thread layer: kind mapping and message form.
#include "pacc/ThreadingException.h"

#include <cerrno>

namespace PACC {
namespace Threading {

namespace {
// The switch falls through to the final return for OtherError and for any value outside the enum,
// so both print as "OtherError".
const char* errorName(Error kind) {
    switch (kind) {
        case MutexNotOwned:
            return "MutexNotOwned";
        case WouldDeadLock:
            return "WouldDeadLock";
        case Running:
            return "Running";
        case OtherError:
            break;
    }
    return "OtherError";
}
}  // namespace

Exception::Exception(Error kind, const std::string& message)
    : std::runtime_error(message), mError(kind), mNativeError(0) {}

// Passing an Error value picks the kind constructor and a plain int picks this one, which derives
// the kind from the native number.
Exception::Exception(int nativeError, const std::string& message)
    : std::runtime_error(message),
      mError(convertNativeError(nativeError)),
      mNativeError(nativeError) {}

Error Exception::convertNativeError(int nativeError) {
    // Every number other than EPERM and EDEADLK, 0 included, maps to OtherError.
    switch (nativeError) {
        case EPERM:
            return MutexNotOwned;
        case EDEADLK:
            return WouldDeadLock;
        default:
            return OtherError;
    }
}

std::string Exception::getMessage() const {
    std::string text = errorName(mError);
    // Example: Exception(EPERM, "x") prints "MutexNotOwned (<EPERM's value>): x", while
    // Exception(Running, "x") prints "Running: x".
    if (mNativeError != 0) {
        text += " (" + std::to_string(mNativeError) + "): ";
    } else {
        text += ": ";
    }
    return text + what();
}

}  // namespace Threading
}  // namespace PACC
