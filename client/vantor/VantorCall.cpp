// What libvantor's operations add to the shared call sequence: their buffer sizes, vantor's
// request limit and route, and the product field of the top-up requests.
#include "client/vantor/VantorCall.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/BoundedCopy.h"
#include "base/MaskedText.h"
#include "client/vantor/VantorRuntime.h"

namespace vantorlib {

const client::CallRoute kRoute = {exchangeWhole, kMaxRequestLength};

namespace {

// A library log line built from a format is cut to this many bytes with its terminator.
constexpr int kLogLineSize = 1024;
constexpr int kMappedCodeSize = 9;
// The mapping file's keys hold at most this many characters.
constexpr int kMappingKeyLength = 13;
// Product codes of these lengths keep their characters whole.
constexpr size_t kShortCodeLength = 8;
constexpr size_t kEanLength = 13;
// Characters kept of a code of another length: a sale, an inquiry or confirmation.
constexpr size_t kSaleCodeKeep = 8;
constexpr size_t kInquiryCodeKeep = 5;

// The product code to send: the mapped code when the mapping is on and knows the code.
void codeToUse(const char* productCode, char* mapped, const char** used) {
    *used = productCode;
    if (MappingEnabled != 1) {
        logga("Cod Ean Mapping is not enabled in INI file", 0);
        return;
    }
    logga("Cod Ean Mapping is enabled in INI file", 0);
    if (std::strlen(productCode) <= static_cast<size_t>(kMappingKeyLength)) {
        char key[kMappingKeyLength + 1] = {};
        copyText(key, sizeof key, productCode);
        if (ReadCodEanMapping(key, mapped) == 1) *used = mapped;
    }
    logLine(0, "Cod Ean: %s", *used);
}

}  // namespace

void logLine(int force, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = CardMask::maskedLineList(kLogLineSize - 1, format, args);
    va_end(args);
    logga(line.c_str(), force);
}

bool productField(const char* opCode, const char* productCode, char* out, int outSize) {
    char mapped[kMappedCodeSize] = {};
    const char* code = nullptr;
    codeToUse(textOf(productCode), mapped, &code);
    const bool advanced = std::strcmp(opCode, RICH_PIN_ADV) == 0;
    const size_t length = std::strlen(code);
    int written = 0;
    if (length == kShortCodeLength) {
        written = std::snprintf(out, outSize, "%s|", code);
    } else if (length == kEanLength) {
        written = std::snprintf(out, outSize, advanced ? "%s" : "|%s", code);
    } else if (advanced) {
        written = std::snprintf(out, outSize, "%s", code);
    } else {
        const bool sale = std::strcmp(opCode, RICH_PIN) == 0;
        const int keep = static_cast<int>(sale ? kSaleCodeKeep : kInquiryCodeKeep);
        written = std::snprintf(out, outSize, "%.*s|", keep, code);
    }
    return written >= 0 && written < outSize;
}

}  // namespace vantorlib
