// What every libvantor operation shares: working buffers, request limit, exchange and result.
#include "client/vantor/VantorCall.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/BoundedCopy.h"
#include "client/common/ClientText.h"
#include "client/vantor/VantorRuntime.h"

namespace vantorlib {

namespace {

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

constexpr const char* kTooLongText = "Richiesta oltre 512 caratteri: non inviata";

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

const char* textOf(const char* text) {
    return text != nullptr ? text : "";
}

void logLine(int force, const char* format, ...) {
    char line[kLogLineSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    logga(line, force);
}

void console(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

void drawTicket(char* ticket, char* callerOutput) {
    std::memset(ticket, 0, client::kTicketLength + 1);
    client::drawTicket(ticket);
    if (callerOutput != nullptr) std::memcpy(callerOutput, ticket, client::kTicketLength);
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

ExchangeTexts reportingTexts(const char* failed) {
    ExchangeTexts texts;
    texts.failed = failed;
    texts.reportsSent = true;
    texts.reportsError = true;
    return texts;
}

Call::Call(const char* operation) : m_operation(textOf(operation)) {
    std::memset(m_request, 0, sizeof m_request);
    std::memset(m_answer, 0, sizeof m_answer);
    std::memset(m_result, 0, sizeof m_result);
}

void Call::accept(client::RequestBuild build) {
    m_sendable = build == client::RequestBuild::Ready &&
                 std::strlen(m_request) <= static_cast<size_t>(kMaxRequestLength);
    if (m_sendable) return;
    m_request[0] = '\0';
    if (build == client::RequestBuild::ForeignText) {
        logLine(1, "%s: %s", m_operation, kForeignTextText);
    } else {
        logga(kTooLongText, 1);
    }
}

int Call::exchange(const ExchangeTexts& texts, int resultField) {
    if (!m_sendable || InviaDati(m_request, m_answer) == 0) {
        if (texts.failed != nullptr) logga(texts.failed, 0);
        return kExchangeFailed;
    }
    if (texts.reportsSent) logga(kSentText, 0);
    if (texts.logsAnswer) {
        logga("ricevuto", 0);
        logga(m_answer, 0);
    }
    GetFieldCSV(resultField, m_answer, m_result, kResultSize);
    const int result = std::atoi(m_result);
    if (result != kDone && texts.reportsError) {
        logga(kResultErrorText, 0);
        logga(m_result, 0);
    }
    return result;
}

bool Call::field(int n, char* out, int size) {
    if (out == nullptr) return false;
    return GetFieldCSV(n, m_answer, out, size);
}

}  // namespace vantorlib
