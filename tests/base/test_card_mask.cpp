// Card numbers in a log text are masked wherever they stand; shorter digit runs (tickets,
// receipt numbers, amounts) are left as they are.
#include <gtest/gtest.h>

#include <string>

#include "base/CardMask.h"

namespace {

std::string masked(std::string text) {
    CardMask::maskCardNumbers(&text[0], text.size());
    return text;
}

TEST(CardMask, CardNumbersKeepTheirFirstSixAndLastFourDigits) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"4000123412341234", "400012******1234"},
        {"carta 4000123412341234;", "carta 400012******1234;"},
        // As the terminal pads it to its 19 places.
        {"PB|0004000123412341234", "PB|000400*********1234"},
        // The shortest card numbers, and one run glued to other digits.
        {"1234567890123", "123456***0123"},
        {"0000125040001234123412341234", "000012******************1234"},
        // Written in hexadecimal, a card number is a run of digits too.
        {"34303030313233343132333431323334", "343030**********************3334"},
        // Two in one line, each masked.
        {"4000123412341234 5100123412341234", "400012******1234 510012******1234"},
        // Shorter runs are no card numbers: a ticket, a receipt number, an amount.
        {"ECR;0003;PGM;0123456789;000000000042;EUR;00001250;",
         "ECR;0003;PGM;0123456789;000000000042;EUR;00001250;"},
        {"123456789012", "123456789012"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(masked(c.text), c.expected) << c.text;
}

TEST(CardMask, OnlyTheGivenLengthIsRead) {
    std::string text = "4000123412341234";
    EXPECT_EQ(CardMask::maskCardNumbers(&text[0], 12), 0u);
    EXPECT_EQ(text, "4000123412341234");
    EXPECT_EQ(CardMask::maskCardNumbers(nullptr, 10), 0u);
}

}  // namespace
