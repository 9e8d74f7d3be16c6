// The check of a cash-register request before its operation sends anything: one table of the
// request fields that land inside a sub-field of a host body or a terminal frame, or that carry
// an amount, with what each may hold.
#include "vantor/front/RequestCheck.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/FieldCheck.h"
#include "base/FieldCsv.h"

namespace RequestCheck {

namespace {

// What a field must satisfy.
enum class Kind {
    Separators,    // none of the characters of `chars`
    ProductField,  // the top-up product field: at most the one '|' the library puts there
    PlainAmount,   // sent as it is: digits only, at most `width`, value at most `max`; empty passes
    LeadingAmount,  // read as its leading decimal number (blanks and a sign allowed, 0 for none):
                    // within min and max, the field no longer than `width` (0: read whole)
    AmountText,     // a bill amount sent as the till typed it: no '-', at most `width` characters
};

struct Rule {
    const char* code;
    int field;
    Kind kind;
    const char* chars = "";
    std::size_t width = 0;
    long long min = 0;
    long long max = 0;
};

// The sub-field separators of the receivers.
constexpr char kBar[] = "|";                   // lists, tags and codes of the VAS and MU bodies
constexpr char kTag[] = "|-";                  // the external gift card's tag "|<head>-<card>"
constexpr char kDollar[] = "$";                // the utility bill's "<reference>$<commission>"
constexpr char kTerminalData[] = "$\x02\x03";  // the PagoPA data of the terminal frame: '$'
                                               // parts, inside STX and ETX
constexpr char kNotification[] = "&";          // the notification record's length placeholder "&&&"

// Limits of the amount fields.
constexpr std::size_t kEightDigits = 8;
constexpr long long kEightDigitMax = 99999999LL;
constexpr std::size_t kNineChars = 9;
constexpr long long kNineDigitMax = 999999999LL;
constexpr std::size_t kInt32Digits = 10;
constexpr long long kInt32Max = INT_MAX;
constexpr long long kInt32Min = INT_MIN;
constexpr std::size_t kBillAmountChars = 24;
constexpr long long kEighteenDigitMax = 999999999999999999LL;
constexpr std::size_t kWhole = 0;

constexpr char kSeparatorReason[] = "separatore di campo";
constexpr char kProductReason[] = "codice prodotto con '|'";
constexpr char kAmountReason[] = "importo non valido";

constexpr Rule plain(const char* code, int field, std::size_t width, long long max) {
    return {code, field, Kind::PlainAmount, "", width, 0, max};
}
constexpr Rule leading(const char* code, int field, std::size_t width, long long min,
                       long long max) {
    return {code, field, Kind::LeadingAmount, "", width, min, max};
}
constexpr Rule separators(const char* code, int field, const char* chars) {
    return {code, field, Kind::Separators, chars};
}

const Rule kRules[] = {
    // Top-ups and PIN sales: the amount in 8 digits, the product field "<code>|" or "|<EAN>".
    plain("00", 7, kEightDigits, kEightDigitMax),
    plain("01", 7, kEightDigits, kEightDigitMax),
    plain("02", 7, kEightDigits, kEightDigitMax),
    {"00", 8, Kind::ProductField},
    {"01", 8, Kind::ProductField},
    {"02", 8, Kind::ProductField},
    // First-generation gift cards: the amount in 8 digits.
    plain("30", 7, kEightDigits, kEightDigitMax),
    plain("31", 7, kEightDigits, kEightDigitMax),
    plain("32", 7, kEightDigits, kEightDigitMax),
    plain("33", 7, kEightDigits, kEightDigitMax),
    plain("34", 7, kEightDigits, kEightDigitMax),
    // External gift cards: head and card inside the tag, the amount read from 9 characters.
    separators("64", 6, kTag),
    separators("64", 7, kTag),
    separators("65", 6, kTag),
    separators("65", 7, kTag),
    leading("64", 8, kNineChars, 0, kNineDigitMax),
    leading("65", 8, kNineChars, 0, kNineDigitMax),
    // Second-generation gift cards: the tag ends with field 4; the amount a 32-bit number.
    separators("77", 4, kBar),
    separators("78", 4, kBar),
    separators("79", 4, kBar),
    separators("80", 4, kBar),
    separators("81", 4, kBar),
    separators("82", 4, kBar),
    plain("77", 5, kInt32Digits, kInt32Max),
    plain("78", 5, kInt32Digits, kInt32Max),
    plain("79", 5, kInt32Digits, kInt32Max),
    plain("80", 5, kInt32Digits, kInt32Max),
    plain("81", 5, kInt32Digits, kInt32Max),
    plain("82", 5, kInt32Digits, kInt32Max),
    // Meal vouchers: the coupon, voucher code or parameters in front of the list's tags.
    separators("40", 6, kBar),
    separators("41", 6, kBar),
    separators("42", 6, kBar),
    separators("52", 8, kBar),
    separators("53", 8, kBar),
    separators("54", 5, kBar),
    separators("55", 5, kBar),
    separators("57", 5, kBar),
    // Bill payments: the bill code in front of its provider tag.
    separators("44", 5, kBar),
    separators("45", 4, kBar),
    separators("46", 4, kBar),
    // Postal and utility bills: the amount as typed or read from the bar code; the reference in
    // front of '$' and the commission.
    {"47", 6, Kind::AmountText, "", kBillAmountChars},
    leading("69", 6, kBillAmountChars, 0, kEighteenDigitMax),
    separators("70", 4, kDollar),
    separators("71", 4, kDollar),
    leading("70", 5, kNineChars, 0, kNineDigitMax),
    leading("71", 5, kNineChars, 0, kNineDigitMax),
    // PagoPA: the notice's amount; the card payment's amount in the terminal's 8 digits and its
    // texts in the terminal's '$' data.
    leading("60", 10, kNineChars, 0, kNineDigitMax),
    leading("63", 5, kNineChars, 0, kEightDigitMax),
    separators("63", 6, kTerminalData),
    separators("63", 7, kTerminalData),
    separators("63", 8, kTerminalData),
    separators("63", 9, kTerminalData),
    // Hybrid payment: the card amount in the terminal's 8 digits, the second amount a signed
    // 32-bit number, the transaction id in the card payment's notification record.
    leading("76", 6, kWhole, 0, kEightDigitMax),
    leading("76", 7, kWhole, kInt32Min, kInt32Max),
    separators("76", 9, kNotification),
};

bool sameCode(const char* code, const char* ruleCode) {
    return std::strncmp(code, ruleCode, std::strlen(ruleCode)) == 0;
}

// Field n of the whole request (the field is never cut).
std::string fieldOf(const char* request, int n) {
    const std::size_t length = std::strlen(request);
    std::vector<char> buffer(length + 1, '\0');
    getFieldCSV_unbounded(n, request, static_cast<int>(length), buffer.data(),
                          static_cast<int>(buffer.size()));
    return buffer.data();
}

bool plainAmountPasses(const std::string& text, const Rule& rule) {
    if (!FieldCheck::isPlainAmount(text.c_str(), rule.width, true)) return false;
    return text.empty() || std::strtoll(text.c_str(), nullptr, 10) <= rule.max;
}

bool leadingAmountPasses(const std::string& text, const Rule& rule) {
    if (rule.width != kWhole && text.size() > rule.width) return false;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE) return false;
    return value >= rule.min && value <= rule.max;
}

bool productFieldPasses(const std::string& text) {
    const std::size_t bar = text.find('|');
    return bar == std::string::npos || text.find('|', bar + 1) == std::string::npos;
}

// Null when the field passes its rule, else the reason of the refusal.
const char* refusalOf(const std::string& text, const Rule& rule) {
    switch (rule.kind) {
        case Kind::Separators:
            return FieldCheck::isFreeOf(text.c_str(), rule.chars) ? nullptr : kSeparatorReason;
        case Kind::ProductField:
            return productFieldPasses(text) ? nullptr : kProductReason;
        case Kind::PlainAmount:
            return plainAmountPasses(text, rule) ? nullptr : kAmountReason;
        case Kind::LeadingAmount:
            return leadingAmountPasses(text, rule) ? nullptr : kAmountReason;
        case Kind::AmountText:
            return text.size() <= rule.width && text.find('-') == std::string::npos ? nullptr
                                                                                    : kAmountReason;
    }
    return nullptr;
}

}  // namespace

Verdict check(const char* code, const char* request) {
    Verdict verdict;
    if (code == nullptr || request == nullptr) return verdict;
    for (const Rule& rule : kRules) {
        if (!sameCode(code, rule.code)) continue;
        const char* reason = refusalOf(fieldOf(request, rule.field), rule);
        if (reason == nullptr) continue;
        verdict.field = rule.field;
        verdict.reason = reason;
        return verdict;
    }
    return verdict;
}

int lastField(const char* code) {
    int last = 0;
    if (code == nullptr) return last;
    for (const Rule& rule : kRules) {
        if (sameCode(code, rule.code) && rule.field > last) last = rule.field;
    }
    return last;
}

}  // namespace RequestCheck
