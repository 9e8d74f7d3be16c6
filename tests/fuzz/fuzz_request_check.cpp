// Fuzz target of vantor's request check: the input as a cash-register request, checked under
// every operation code that has rules and one that has none.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vantor/front/RequestCheck.h"

namespace {

constexpr const char* kCodes[] = {"00", "01", "02", "30", "34", "47", "60", "63", "64",
                                  "65", "69", "70", "76", "79", "41", "44", "54", "CHI"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string request(reinterpret_cast<const char*>(data), size);
    for (const char* code : kCodes) {
        const RequestCheck::Verdict verdict = RequestCheck::check(code, request.c_str());
        if (verdict.refused() && verdict.reason == nullptr) __builtin_trap();
    }
    return 0;
}
