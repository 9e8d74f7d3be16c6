// The checks of a terminal-operation request's amounts and texts against what their frames,
// records and bodies can carry.
#include "kelsid/front/RequestFieldRules.h"

#include <cstring>

#include "base/FieldCheck.h"
#include "base/FieldCsv.h"
#include "kelsid/setup/KelsidText.h"
#include "wire/KelsidFieldLimits.h"

namespace RequestFieldRules {

namespace {

// Room for the longest amount a rule allows and one character more, which tells a longer one.
constexpr std::size_t AMOUNT_SIZE = 24;

// Where field pos of request starts and how long it is; false when the request has no such
// field. The whole request is read: kelsid's field window holds any request it takes.
bool locate(const char* request, int pos, const char** start, std::size_t* length) {
    const char* p = request;
    for (int passed = 1; passed < pos; ++passed) {
        p = std::strchr(p, FieldCsv::kSeparator);
        if (p == nullptr) return false;
        ++p;
    }
    const char* end = std::strchr(p, FieldCsv::kSeparator);
    *start = p;
    *length = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
    return true;
}

bool plainText(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (KelsidFields::isControl(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

bool freeOf(const char* text, std::size_t length, const char* separators) {
    if (separators == nullptr) return true;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] != '\0' && std::strchr(separators, text[i]) != nullptr) return false;
    }
    return true;
}

bool keepsAmount(const Rule& rule, const char* request) {
    if (rule.amountDigits + 2 > AMOUNT_SIZE) return false;
    char digits[AMOUNT_SIZE] = {0};
    // A field that is missing or cut is not an amount.
    if (!Kelsid::getFieldCSV(rule.pos, request, digits, static_cast<int>(sizeof digits)))
        return false;
    return FieldCheck::isPlainAmount(digits, rule.amountDigits);
}

bool keeps(const Rule& rule, const char* request) {
    if (rule.amountDigits > 0) return keepsAmount(rule, request);
    const char* text = nullptr;
    std::size_t length = 0;
    if (!locate(request, rule.pos, &text, &length)) return true;
    if (rule.maxLength > 0 && length > rule.maxLength) return false;
    if (rule.plain && !plainText(text, length)) return false;
    return freeOf(text, length, rule.separators);
}

}  // namespace

int firstBroken(const Rule* rules, std::size_t count, const char* request) {
    if (rules == nullptr) return 0;
    const char* text = request != nullptr ? request : "";
    for (std::size_t i = 0; i < count; ++i) {
        if (!keeps(rules[i], text)) return rules[i].pos;
    }
    return 0;
}

}  // namespace RequestFieldRules
