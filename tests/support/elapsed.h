// Elapsed wall time of the tests that bound how long something takes.
#pragma once

#include <chrono>

namespace testsupport {

// Seconds since start on the steady clock.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace testsupport
