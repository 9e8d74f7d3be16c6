// What a field can carry: plain amounts within their digits, texts free of a receiver's separators.
#include <gtest/gtest.h>

#include "base/FieldCheck.h"

namespace {

// One table row: the text, the field's digit count, whether an empty or null text is accepted, and
// the expected verdict.
struct AmountCase {
    const char* text;
    std::size_t maxDigits;
    bool emptyAllowed;
    bool plain;
};

// The rows fix the rule. Only decimal digits count, with no sign, comma, dot or space. There can
// be at most maxDigits of them, so "123456789" fails a field of 8. An empty or null text passes
// only when emptyAllowed is set.
TEST(FieldCheck, OnlyPlainDigitsWithinTheFieldAreAnAmount) {
    const AmountCase cases[] = {
        {"1250", 8, false, true},       {"0", 8, false, true},      {"12345678", 8, false, true},
        {"123456789", 8, false, false}, {"-1250", 8, false, false}, {"+1250", 8, false, false},
        {"12,50", 8, false, false},     {"12.50", 8, false, false}, {" 1250", 8, false, false},
        {"12a0", 8, false, false},      {"", 8, false, false},      {"", 8, true, true},
        {nullptr, 8, false, false},     {nullptr, 8, true, true},
    };
    for (const AmountCase& c : cases) {
        EXPECT_EQ(FieldCheck::isPlainAmount(c.text, c.maxDigits, c.emptyAllowed), c.plain)
            << (c.text ? c.text : "(null)") << " in " << c.maxDigits;
    }
}

// A value fits when it is zero or more and has no more digits than the field. 4294967396 has ten
// digits, so 9 refuses it and 18 accepts it, which shows the check does not cut the value to 32
// bits.
TEST(FieldCheck, AValueFitsItsDigitsOnlyWhenNotNegative) {
    EXPECT_TRUE(FieldCheck::amountFits(0, 8));
    EXPECT_TRUE(FieldCheck::amountFits(99999999, 8));
    EXPECT_FALSE(FieldCheck::amountFits(100000000, 8));
    EXPECT_FALSE(FieldCheck::amountFits(-250, 8));
    EXPECT_FALSE(FieldCheck::amountFits(4294967396LL, 9));
    EXPECT_TRUE(FieldCheck::amountFits(4294967396LL, 18));
}

// The second argument is a set of separator characters. Any one of them in the text fails the
// check, and empty or null texts are free.
TEST(FieldCheck, ATextHoldingASeparatorIsNotFree) {
    EXPECT_TRUE(FieldCheck::isFreeOf("REF999", "$|&"));
    EXPECT_FALSE(FieldCheck::isFreeOf("REF$999", "$"));
    EXPECT_FALSE(FieldCheck::isFreeOf("COUPON|X", "$|&"));
    EXPECT_TRUE(FieldCheck::isFreeOf("", "$"));
    EXPECT_TRUE(FieldCheck::isFreeOf(nullptr, "$"));
}

}  // namespace
