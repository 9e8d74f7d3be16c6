// Reply fields, hexadecimal decoding, the millisecond clock and the ticket of a request.
#include "client/common/ClientText.h"

#include <sys/time.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "base/FieldCsv.h"
#include "base/Hex.h"
#include "front/CashAnswer.h"
#include "wire/ResultCodes.h"

namespace client {

namespace {

constexpr long kTicketModulus = 10000000000L;
// The separator that closes each field of a server's answer.
constexpr char kAnswerSeparator = ';';

char emptyText[1] = {'\0'};

// What copying field n of src (no window) into max bytes would give, without copying it: Cut
// when it is longer than max - 1 characters; max <= 0 only asks whether it is there.
FieldCopy fitOf(int n, const char* src, int max, char sep) {
    if (src == nullptr || n < 1) return FieldCopy::Missing;
    // The bound lies past the terminator: the field may run to the text's end.
    const size_t length = std::strlen(src);
    if (length >= static_cast<size_t>(INT_MAX)) return FieldCopy::Missing;
    const FieldCsv::Rules whole = FieldCsv::clientRules(static_cast<int>(length) + 1);
    char probe[1];
    if (!FieldCsv::extract(n, src, probe, sizeof probe, sep, whole)) return FieldCopy::Missing;
    if (max <= 0) return FieldCopy::Found;
    int needed = 0;
    getLenFieldCSV(n, src, &needed, sep);
    return needed > max ? FieldCopy::Cut : FieldCopy::Found;
}

// Copies field n of src, which fitOf found, into dst (max bytes, terminated; cut to fit).
void copyFound(int n, const char* src, char* dst, int max, char sep) {
    if (dst == nullptr || max <= 0) return;
    const int window = static_cast<int>(std::strlen(src)) + 1;
    FieldCsv::extract(n, src, dst, max, sep, FieldCsv::clientRules(window));
}

}  // namespace

HeapText::HeapText(std::size_t size)
    : m_text(new (std::nothrow) char[size > 0 ? size : 1]()), m_size(size) {}

HeapText::~HeapText() {
    delete[] m_text;
}

int answerFields(const char* answer) {
    if (answer == nullptr) return kUnsoundAnswer;
    if (std::strcmp(answer, ERR_MSG_ERRATO) == 0) return 0;
    const std::size_t length = std::strlen(answer);
    if (length <= Front::kChecksumLength) return kUnsoundAnswer;
    const std::size_t fieldsEnd = length - Front::kChecksumLength;
    if (answer[fieldsEnd - 1] != kAnswerSeparator || !Front::endsWithChecksum(answer, length))
        return kUnsoundAnswer;
    int fields = 0;
    for (std::size_t i = 0; i < fieldsEnd && fields < INT_MAX; ++i)
        if (answer[i] == kAnswerSeparator) ++fields;
    return fields;
}

bool answerIsSound(const char* answer) {
    return answerFields(answer) != kUnsoundAnswer;
}

bool getField(int n, const char* src, char* dst, int max, char sep, int window) {
    return FieldCsv::extract(n, src, dst, max, sep, FieldCsv::clientRules(window));
}

FieldCopy copyWholeField(int n, const char* src, char* dst, int max, char sep) {
    const FieldCopy fit = fitOf(n, src, dst != nullptr ? max : 0, sep);
    if (fit == FieldCopy::Found) copyFound(n, src, dst, max, sep);
    return fit;
}

FieldCopy copyWholeFields(const char* src, char sep, int first, const Output* outputs,
                          std::size_t count) {
    if (count > 0 &&
        (outputs == nullptr || first < 1 || count > static_cast<std::size_t>(INT_MAX - first)))
        return FieldCopy::Missing;
    for (std::size_t i = 0; i < count; ++i) {
        const Output& out = outputs[i];
        const int n = first + static_cast<int>(i);
        FieldCopy fit = fitOf(n, src, out.buffer != nullptr ? out.size : 0, sep);
        if (fit == FieldCopy::Cut && out.cutsLonger) fit = FieldCopy::Found;
        if (fit != FieldCopy::Found) return fit;
    }
    for (std::size_t i = 0; i < count; ++i)
        copyFound(first + static_cast<int>(i), src, outputs[i].buffer, outputs[i].size, sep);
    return FieldCopy::Found;
}

bool decodeHexField(int n, const char* src, char sep, char* out, std::size_t room) {
    constexpr int kDigitsPerByte = 2;
    if (src == nullptr || n < 1) return true;
    const char* hex = src;
    for (int passed = 0; passed < n - 1; ++hex) {
        if (*hex == '\0') return true;
        if (*hex == sep) ++passed;
    }
    // A separator or the terminator is no digit: the pairs end within the field.
    std::size_t pairs = 0;
    while (Hex::digitValue(hex[kDigitsPerByte * pairs]) >= 0 &&
           Hex::digitValue(hex[kDigitsPerByte * pairs + 1]) >= 0)
        ++pairs;
    if (pairs > room) return false;
    if (out != nullptr) Hex::decode(hex, pairs, reinterpret_cast<unsigned char*>(out));
    return true;
}

char* hexToBytes(char* hex, char* out) {
    return Hex::decodeLowering(hex, out) ? out : emptyText;
}

std::int64_t millisecondsNow() {
    struct timeval now {};
    gettimeofday(&now, nullptr);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

void drawTicket(char* out) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    const long draw = static_cast<long>(std::rand()) % kTicketModulus;
    char digits[24] = {};
    std::snprintf(digits, sizeof digits, "%.10ld", draw);
    std::memcpy(out, digits, kTicketLength);
}

}  // namespace client
