// Test helper: the text of the std::runtime_error a call raises.
#pragma once

#include <stdexcept>
#include <string>

namespace testsupport {

// What the call threw as std::runtime_error, or "(nothing thrown)".
template <typename F>
std::string thrownText(F call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

}  // namespace testsupport
