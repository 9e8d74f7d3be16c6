// The local date and time as the code under test reads them (gettimeofday's clock: time() may
// lag it by a tick across a second's boundary), written with a strftime format.
#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace testsupport {

inline std::string localStamp(const char* format) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, format, &tm);
    return text;
}

}  // namespace testsupport
