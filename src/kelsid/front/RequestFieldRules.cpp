// The checks of a terminal-operation request's amounts and texts against what their frames
// and bodies can carry.
#include "kelsid/front/RequestFieldRules.h"

#include "base/FieldCheck.h"
#include "base/FieldCsv.h"
#include "kelsid/setup/KelsidText.h"

namespace RequestFieldRules {

namespace {

// Room for any field kelsid reads: its field walk stops at this many characters.
constexpr std::size_t TEXT_SIZE = FieldCsv::kWindowKelsid + 1;
// Room for the longest amount a rule allows and one character more, which tells a longer one.
constexpr std::size_t AMOUNT_SIZE = 24;

bool keeps(const Rule& rule, const char* request) {
    if (rule.amountDigits > 0) {
        if (rule.amountDigits + 2 > AMOUNT_SIZE) return false;
        char digits[AMOUNT_SIZE] = {0};
        // A field that is missing or cut is not an amount.
        if (!Kelsid::getFieldCSV(rule.pos, request, digits, static_cast<int>(sizeof digits)))
            return false;
        return FieldCheck::isPlainAmount(digits, rule.amountDigits);
    }
    char text[TEXT_SIZE] = {0};
    Kelsid::getFieldCSV(rule.pos, request, text, static_cast<int>(sizeof text));
    return FieldCheck::isFreeOf(text, rule.separators);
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
