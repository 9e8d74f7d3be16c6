// Card numbers in a log text are masked wherever they stand, in one run, in groups or in
// hexadecimal; shorter digit runs and ordinary numbers (tickets, amounts, dates, telephone
// numbers, lists) are left as they are.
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

struct Case {
    const char* text;
    const char* expected;
};

void expectMasked(const Case* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(masked(cases[i].text), cases[i].expected) << cases[i].text;
}

TEST(CardMask, CardNumbersInGroupsKeepTheirFirstSixAndLastFourDigits) {
    const Case cases[] = {
        {"4999 1111 2222 3334", "4999 11** **** 3334"},
        {"4999-1111-2222-3335", "4999-11**-****-3335"},
        {"4999 1111-2222 3334", "4999 11**-**** 3334"},
        {"carta:4999 1111 2222 3334;", "carta:4999 11** **** 3334;"},
        // The fewest and the most digits of a card number, and the 4-6-5 grouping.
        {"4999 1111 22223", "4999 11** *2223"},
        {"4999 1111 2222 3333 444", "4999 11** **** ***3 444"},
        {"3714 496353 98431", "3714 49**** *8431"},
        {"1 2 3 4 5 6 7 8 9 1 2 3 4", "1 2 3 4 5 6 * * * 1 2 3 4"},
        // A separator that no digit follows ends the chain, and is no part of it.
        {"4999 1111 2222 3334 - ok", "4999 11** **** 3334 - ok"},
        {"4999 1111 2222 3334-", "4999 11** **** 3334-"},
        // A long run in a chain too long to be one card number is still masked alone.
        {"1234567890123 4 5 6 7 8 9 0", "123456***0123 4 5 6 7 8 9 0"},
    };
    expectMasked(cases, sizeof cases / sizeof cases[0]);
}

TEST(CardMask, NumbersThatAreNoCardNumberAreLeftInClear) {
    const char* const texts[] = {
        "4999 1111 2222",            // 12 digits
        "4999 1111 2222 3333 4444",  // 20 digits
        "4999  1111 2222 3334",      // a double space parts two numbers
        "4999--1111-2222-3334",      // so does a double dash
        "4999 1111 2222_3334",       // any other character too
        "ticket 0123456789 importo 1250 EUR 12,50",
        "12-05-2024 10:30:00 12/05/2024",
        "tel. +39 06 1234 5678 +39 0612 3456789 06 1234 5678",
        "1 2 3 4 5 6 7 8 9",
        "ECR;0003;PGM;0123456789;000000000042;EUR;00001250;",
    };
    for (const char* text : texts) EXPECT_EQ(masked(text), text);
}

TEST(CardMask, CardNumbersInHexadecimalAreMasked) {
    const Case cases[] = {
        // Back to back, with spaces and with dashes between the groups, either case: all look
        // as a long run of digits does masked.
        {"34393939203131313120323232322033333334", "343939****************************3334"},
        {"343939392d313131312d323232322d33333335", "343939****************************3335"},
        {"343939392D313131312D323232322D33333335", "343939****************************3335"},
        {"50414e3a343939392d313131312d323232322d33333335;",
         "50414e3a343939****************************3335;"},
        // One pair a byte, as a dump shows them.
        {"34 39 39 39 20 31 31 31 31 20 32 32 32 32 20 33 33 33 34",
         "34 39 39 ** ** ** ** ** ** ** ** ** ** ** ** ** ** 33 34"},
        {"sent: 34 39 39 39 2d 31 31 31 31 2d 32 32 32 32 2d 33 33 33 35 0d",
         "sent: 34 39 39 ** ** ** ** ** ** ** ** ** ** ** ** ** ** 33 35 0d"},
        {"34 30 30 30 31 32 33 34 31 32 33 34 31 32 33 34",
         "34 30 30 ** ** ** ** ** ** ** ** ** ** ** 33 34"},
        // Too few or too many digits, pairs that are not lone bytes, ordinary bytes.
        {"343939392d313131312d32323232", "343939392d313131312d32323232"},
        {"343939392d313131312d323232322d333333332d34343434",
         "343939392d313131312d323232322d333333332d34343434"},
        {"34 39 39 39 2d 31 31 31 31 2d 32 32 32 32", "34 39 39 39 2d 31 31 31 31 2d 32 32 32 32"},
        {"34 39 39 392d 31 31 31 31 2d 32 32 32 32 2d 33 33 33 35",
         "34 39 39 392d 31 31 31 31 2d 32 32 32 32 2d 33 33 33 35"},
        {"02 45 43 52 3b 30 30 30 31 3b 03", "02 45 43 52 3b 30 30 30 31 3b 03"},
    };
    expectMasked(cases, sizeof cases / sizeof cases[0]);
}

TEST(CardMask, OnlyTheGivenLengthIsRead) {
    std::string text = "4000123412341234";
    EXPECT_EQ(CardMask::maskCardNumbers(&text[0], 12), 0u);
    EXPECT_EQ(text, "4000123412341234");
    EXPECT_EQ(CardMask::maskCardNumbers(nullptr, 10), 0u);
    // Past the given length a chain is not followed: the groups before it are 12 digits.
    std::string grouped = "4999 1111 2222 3334";
    EXPECT_EQ(CardMask::maskCardNumbers(&grouped[0], 14), 0u);
    std::string dump = "34 39 39 39 20 31 31 31 31 20 32 32 32 32 20 33 33 33 34";
    EXPECT_EQ(CardMask::maskCardNumbers(&dump[0], 41), 0u);
    EXPECT_EQ(dump, "34 39 39 39 20 31 31 31 31 20 32 32 32 32 20 33 33 33 34");
}

}  // namespace
