// Error kinds and the exception raised by the thread layer.
#pragma once

#include <stdexcept>
#include <string>

namespace PACC {
namespace Threading {

// Kinds of thread-layer failures; the names are what getMessage() prints.
enum Error {
    MutexNotOwned = 0,  // unlocking failed (EPERM)
    WouldDeadLock = 1,  // locking failed (EDEADLK)
    Running = 2,        // run() on a thread that already runs
    OtherError = 3      // every other failure
};

// Failure of a POSIX thread call: a kind, the native error number (0 when built from a
// kind) and a text (the what() text).
class Exception : public std::runtime_error {
  public:
    Exception(Error kind, const std::string& message);
    Exception(int nativeError, const std::string& message);
    Exception(const Exception& other) = default;

    int getErrorCode() const { return mError; }
    int getNativeError() const { return mNativeError; }

    // "<kind> (<native>): <text>", or "<kind>: <text>" when the native number is 0.
    std::string getMessage() const;

    static Error convertNativeError(int nativeError);

  private:
    Error mError;
    int mNativeError;
};

}  // namespace Threading
}  // namespace PACC
