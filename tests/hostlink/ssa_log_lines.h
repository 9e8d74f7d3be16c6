// Exact log-line lookup for the SSA link tests.
#pragma once

#include <string>

#include "support/recording_logger.h"

namespace ssatest {

// Whether a line at level (its letter) reads exactly text.
inline bool hasLine(const testsupport::RecordingLogger& log, char level, const std::string& text) {
    for (const auto& line : log.lines()) {
        if (line.level == level && line.text == text) return true;
    }
    return false;
}

}  // namespace ssatest
