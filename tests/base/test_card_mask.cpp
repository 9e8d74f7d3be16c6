// Card numbers in a log text are masked wherever they stand, in one run, in groups (also among
// other groups), across a line end (a receipt's wrap) or in hexadecimal (whatever text the
// hexadecimal encodes before them); shorter digit runs and ordinary numbers (tickets, amounts,
// dates, telephone numbers, lists that hold no number passing the Luhn check) are left as they
// are.
#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <string>
#include <vector>

#include "base/CardMask.h"
#include "base/Hex.h"
#include "terminal/ReceiptConversion.h"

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
        // Its digits pair into codes of printable characters ("UUUUUUDD"), no letter among them:
        // a number, not the hexadecimal of a text.
        {"carta 5555555555554444;", "carta 555555******4444;"},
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
        // Groups of two digits, as a line of bytes shows them: too few to be the hexadecimal of
        // a card number's digits.
        {"CARTA 45 39 57 87 63 62 14 86", "CARTA 45 39 57 ** ** ** 14 86"},
        // As many as a card number's digits, but not all the codes of a text's characters (98 is
        // none): a list of groups.
        {"98 45 39 57 87 63 62 14 86 98 98 98 98", "98 45 39 57 ** ** ** 14 86 98 98 98 98"},
        // A separator that no digit follows ends the chain, and is no part of it.
        {"4999 1111 2222 3334 - ok", "4999 11** **** 3334 - ok"},
        {"4999 1111 2222 3334-", "4999 11** **** 3334-"},
        // A long run in a chain too long to be one card number is still masked alone.
        {"1234567890123 4 5 6 7 8 9 0", "123456***0123 4 5 6 7 8 9 0"},
        // In a chain too long to be one card number, each stretch of whole groups a card
        // number's length that passes the Luhn check: after a date, before an expiry, two
        // numbers in a row, a list of groups, after '+'.
        {"DATA 2024 4539 5787 6362 1486", "DATA 2024 4539 57** **** 1486"},
        {"4539-5787-6362-1486-2612", "4539-57**-****-1486-2612"},
        {"4539 5787 6362 1486 4024 0071 0393 9509", "4539 57** **** 1486 4024 00** **** 9509"},
        {"4999 1111 2222 3333 4444", "4999 1111 22** **** 4444"},
        {"tel. +39 0612 3456789 06 1234 5678", "tel. +39 0612 34***** ** 1234 5678"},
        // After '+' more digits than a telephone number has.
        {"TEL+4539 5787 6362 1486", "TEL+4539 57** **** 1486"},
        {"TEL+4539 5787 6362 1486 2612", "TEL+4539 57** **** 1486 2612"},
    };
    expectMasked(cases, sizeof cases / sizeof cases[0]);
}

TEST(CardMask, NumbersThatAreNoCardNumberAreLeftInClear) {
    const char* const texts[] = {
        "4999 1111 2222",            // 12 digits
        "4999 1111 2222 3333 4445",  // 20 digits, no 16 of them pass the Luhn check
        "4999  1111 2222 3334",      // a double space parts two numbers
        "4999--1111-2222-3334",      // so does a double dash
        "4999 1111 2222_3334",       // any other character too
        "4539 5787 4a4b4c4d4e4f50515253\n6362 1486",  // and the hexadecimal of a text
        "ticket 0123456789 importo 1250 EUR 12,50",
        "12-05-2024 10:30:00 12/05/2024",
        "tel. +39 06 1234 5678 +39 0612 3456789 / 06 1234 5678",
        "+39 333 123 4567 890",              // 15 digits after '+'
        "12 05 2024 10 30 00 12 05 2024",    // 22 digits, none of their stretches pass Luhn
        "STAN 000123\n12345678 AUT 123456",  // 14 digits across a line end, failing Luhn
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
        // The codes of the masked digits are masked, those of the separators stay.
        {"343939392d313131312d323232322d33333335", "343939392d3131****2d********2d33333335"},
        {"343939392D313131312D323232322D33333335", "343939392D3131****2D********2D33333335"},
        {"50414e3a343939392d313131312d323232322d33333335;",
         "50414e3a343939392d3131****2d********2d33333335;"},
        // One pair a byte, as a dump shows them.
        {"34 39 39 39 20 31 31 31 31 20 32 32 32 32 20 33 33 33 34",
         "34 39 39 39 20 31 31 ** ** 20 ** ** ** ** 20 33 33 33 34"},
        {"sent: 34 39 39 39 2d 31 31 31 31 2d 32 32 32 32 2d 33 33 33 35 0d",
         "sent: 34 39 39 39 2d 31 31 ** ** 2d ** ** ** ** 2d 33 33 33 35 0d"},
        {"34 30 30 30 31 32 33 34 31 32 33 34 31 32 33 34",
         "34 30 30 30 31 32 ** ** ** ** ** ** 31 32 33 34"},
        // Thirteen pairs: the fewest digits a card number has.
        {"34 30 30 30 31 32 33 34 31 32 33 34 35", "34 30 30 30 31 32 ** ** ** 32 33 34 35"},
        // A line of pairs is read apart from the next: the number ending one line of a dump is
        // masked when the next line begins with digits.
        {"50 41 4e 3a 34 39 39 39 20 31 31 31 31 20 32 32 32 32 20 33 33 33 34\n"
         "31 32 33 34 20 45 55 52 20 31 32 2c 35 30",
         "50 41 4e 3a 34 39 39 39 20 31 31 ** ** 20 ** ** ** ** 20 33 33 33 34\n"
         "31 32 33 34 20 45 55 52 20 31 32 2c 35 30"},
        // A run of the codes of a text ("33333332333333333<", a letter among them) that holds
        // a run of digits.
        {"x:33333333333333323333333333333333333C;", "x:333333333333**************333333333C;"},
        // A number glued to a code that no text shows (7f), or to digits that leave one unpaired,
        // is no hexadecimal of a text: its digits are a number's.
        {"x:45395757636245367f;", "x:453957*******5367f;"},
        {"x:45395757636245364f3;", "x:453957*******5364f3;"},
        // A list of groups whose last sixteen digits pass the Luhn check.
        {"343939392d313131312d323232322d333333332d34343434",
         "343939392d313131312d3232****2d********2d34343434"},
        // Too few or too many digits, pairs that are not lone bytes, ordinary bytes.
        {"343939392d313131312d32323232", "343939392d313131312d32323232"},
        {"343939392d313131312d323232322d333333332d34343435",
         "343939392d313131312d323232322d333333332d34343435"},
        {"34 39 39 39 2d 31 31 31 31 2d 32 32 32 32", "34 39 39 39 2d 31 31 31 31 2d 32 32 32 32"},
        {"34 39 39 392d 31 31 31 31 2d 32 32 32 32 2d 33 33 33 35",
         "34 39 39 392d 31 31 31 31 2d 32 32 32 32 2d 33 33 33 35"},
        {"02 45 43 52 3b 30 30 30 31 3b 03", "02 45 43 52 3b 30 30 30 31 3b 03"},
        // A line of pairs that holds a letter is the hexadecimal of a text, however few its pairs;
        // pairs glued to a longer run are no lone bytes and add none to a line.
        {"CARTA 45 39 57 87 63 62 14 86 0d", "CARTA 45 39 57 87 63 62 14 86 0d"},
        {"0d 34 39 39 39 31 31 31 31 32 32 32 32 3333",
         "0d 34 39 39 39 31 31 31 31 32 32 32 32 3333"},
    };
    expectMasked(cases, sizeof cases / sizeof cases[0]);
}

// A text written as a log line may show it: as it is, or as the hexadecimal of its characters,
// back to back or one pair a byte, in lower or upper case.
enum class Encoding { Clear, Hex, HexUpper, Spaced, SpacedUpper };
constexpr Encoding kEncodings[] = {Encoding::Clear, Encoding::Hex, Encoding::HexUpper,
                                   Encoding::Spaced, Encoding::SpacedUpper};
constexpr std::size_t kPairChars = 2;
constexpr std::size_t kSpacedPairChars = 3;

std::size_t unitChars(Encoding encoding) {
    if (encoding == Encoding::Clear) return 1;
    return encoding == Encoding::Spaced || encoding == Encoding::SpacedUpper ? kSpacedPairChars
                                                                             : kPairChars;
}

std::string encode(const std::string& text, Encoding encoding) {
    if (encoding == Encoding::Clear) return text;
    const bool upper = encoding == Encoding::HexUpper || encoding == Encoding::SpacedUpper;
    std::string hex;
    Hex::encode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), hex, upper);
    if (unitChars(encoding) == kPairChars) return hex;
    std::string spaced;
    for (std::size_t i = 0; i < hex.size(); i += kPairChars)
        spaced += (i == 0 ? "" : " ") + hex.substr(i, kPairChars);
    return spaced;
}

// The character at unit of an encoded text as the masked line shows it: '*' where the mask
// hides any of it.
char shownAt(const std::string& line, std::size_t unit, Encoding encoding) {
    const std::size_t at = unit * unitChars(encoding);
    if (encoding == Encoding::Clear) return line[at];
    if (line[at] == CardMask::kMaskChar || line[at + 1] == CardMask::kMaskChar)
        return CardMask::kMaskChar;
    unsigned char byte = 0;
    EXPECT_TRUE(Hex::decode(&line[at], 1, &byte));
    return static_cast<char>(byte);
}

// What the mask may change: a digit of the form read (hexadecimal ones in hexadecimal), each
// into the mask character.
std::string unexpectedChange(const std::string& before, const std::string& after) {
    if (before.size() != after.size()) return "length changed";
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i]) continue;
        if (after[i] != CardMask::kMaskChar || Hex::digitValue(before[i]) < 0)
            return "changed at " + std::to_string(i);
    }
    return "";
}

// The digits followed by the check digit that makes the number pass the Luhn check, as every
// card number issued does.
std::string withCheckDigit(const std::string& digits) {
    constexpr int kBase = 10;
    int sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const int digit = digits[digits.size() - 1 - i] - '0';
        // The check digit is the last: the digit before it is doubled, and every second one.
        const int value = i % 2 == 0 ? 2 * digit : digit;
        sum += value / kBase + value % kBase;
    }
    return digits + static_cast<char>('0' + (kBase - sum % kBase) % kBase);
}

// Card numbers of every length, in one run, in groups of four parted by spaces, by dashes or by
// both; their digits mostly differ from their neighbours' so a digit in clear is seen.
std::vector<std::string> cardForms() {
    const std::string prefix = "499912345678901234";
    const char* const separators[] = {"", " ", "-", " -"};
    constexpr std::size_t kGroup = 4;
    std::vector<std::string> cards;
    for (std::size_t n = CardMask::kShortestCard; n <= CardMask::kLongestCard; ++n) {
        const std::string digits = withCheckDigit(prefix.substr(0, n - 1));
        for (const char* separator : separators) {
            std::string card;
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t seps = std::char_traits<char>::length(separator);
                if (i > 0 && i % kGroup == 0 && seps > 0) card += separator[(i / kGroup) % seps];
                card += digits[i];
            }
            cards.push_back(card);
        }
    }
    return cards;
}

std::size_t digitCount(const std::string& text) {
    std::size_t count = 0;
    for (char c : text) count += c >= '0' && c <= '9' ? 1 : 0;
    return count;
}

std::size_t trailingDigits(const std::string& text) {
    std::size_t count = 0;
    while (count < text.size() &&
           isdigit(static_cast<unsigned char>(text[text.size() - 1 - count])))
        ++count;
    return count;
}

// Masks the line label + the encoding of head + card + tail: what is wrong with the result (a
// change the mask may not make, or a digit of the card between its first six and last four
// still in clear), with the line; "" when nothing is.
std::string faultMasking(const std::string& label, const std::string& head, const std::string& card,
                         const std::string& tail, Encoding encoding) {
    const std::string before = label + encode(head + card + tail, encoding);
    std::string line = before;
    CardMask::maskCardNumbers(&line[0], line.size());
    std::string fault = unexpectedChange(before, line);
    const std::string shown = line.substr(label.size());
    std::size_t seen = 0;
    for (std::size_t k = 0; k < card.size() && fault.empty(); ++k) {
        if (!isdigit(static_cast<unsigned char>(card[k]))) continue;
        const bool middle =
            seen >= CardMask::kShownHead && seen + CardMask::kShownTail < digitCount(card);
        ++seen;
        const char c = shownAt(shown, head.size() + k, encoding);
        if (middle && c != CardMask::kMaskChar) fault = std::string("digit in clear: ") + c;
    }
    return fault.empty() ? fault : fault + " in " + before;
}

TEST(CardMask, CardNumbersInHexadecimalAreMaskedWhateverTextComesBefore) {
    // The text before the card, of every length up to eight: the last characters of these,
    // letters and digits whose codes are all decimal digits among them.
    const std::string heads[] = {"CARTA 1A", "ricevuta", "EUR 12,5;", "ORA 10:9", "PAN:\n9F?"};
    constexpr std::size_t kLongestHead = 8;
    const char* const tails[] = {"", " FINE", "\n", ";5C"};
    // What the line holds around the encoded text: nothing, a label, or a stray hexadecimal
    // digit that shifts the pairing of a run by one.
    const char* const around[] = {"", "ECR;0001;21;0;", "A"};
    std::size_t cases = 0;
    std::vector<std::string> failures;
    for (const std::string& card : cardForms()) {
        const bool grouped = digitCount(card) != card.size();
        for (const std::string& source : heads) {
            for (std::size_t length = 0; length <= kLongestHead; ++length) {
                const std::string head = source.substr(source.size() - length);
                // A head that ends in digits joins the first group: past the most digits a
                // card has, the chain is a list of numbers, as it is written in clear.
                if (grouped && digitCount(card) + trailingDigits(head) > CardMask::kLongestCard)
                    continue;
                for (const char* tail : tails) {
                    for (Encoding encoding : kEncodings) {
                        for (const char* label : around) {
                            // A stray digit glued to a pair makes it no pair of a byte.
                            if (*label == 'A' && unitChars(encoding) != kPairChars) continue;
                            ++cases;
                            const std::string fault =
                                faultMasking(label, head, card, tail, encoding);
                            if (!fault.empty()) failures.push_back(fault);
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(cases, 10000u);
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << cases
                                  << ", first: " << failures.front();
}

// faultMasking for head + card + tail in every encoding, each fault added to failures. Returns
// how many lines were masked.
std::size_t checkEveryEncoding(const std::string& head, const std::string& card,
                               const std::string& tail, std::vector<std::string>& failures) {
    for (Encoding encoding : kEncodings) {
        const std::string fault = faultMasking("", head, card, tail, encoding);
        if (!fault.empty()) failures.push_back(fault);
    }
    return std::size(kEncodings);
}

bool grouped(const std::string& card) {
    return digitCount(card) != card.size();
}

TEST(CardMask, CardNumbersAcrossALineEndAreMasked) {
    const Case rows[] = {
        {"NUMERO CARTA 40240071039\n39509", "NUMERO CARTA 402400*****\n*9509"},
        {"NUMERO CARTA 40240071039\r\n39509", "NUMERO CARTA 402400*****\r\n*9509"},
        {"CARTA 4539 5787 6362 14\n86 FINE", "CARTA 4539 57** **** 14\n86 FINE"},
        {"4539 5787 \n6362 1486", "4539 57** \n**** 1486"},
        {"4539-5787\r\n-6362-1486", "4539-57**\r\n-****-1486"},
        // Its line alone is a card number too, as it was before the line end was read across.
        {"4999 1111 2222 3334\n12 FINE", "4999 11** **** 3334\n12 FINE"},
    };
    expectMasked(rows, sizeof rows / sizeof rows[0]);
    // A line end, and a carriage return and line feed, at every place inside a card number.
    std::size_t cases = 0;
    std::vector<std::string> failures;
    for (const std::string& card : cardForms()) {
        for (const char* lineEnd : {"\n", "\r\n"}) {
            for (std::size_t at = 1; at < card.size(); ++at) {
                const std::string broken = card.substr(0, at) + lineEnd + card.substr(at);
                for (const char* head : {"", "CARTA "})
                    cases += checkEveryEncoding(head, broken, "\nFINE", failures);
            }
        }
    }
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << cases
                                  << ", first: " << failures.front();
}

// The receipt text a server keeps of a terminal's printer bytes (Ingenico family): lines of 24
// characters at most.
std::string receiptText(const std::string& printed) {
    std::string text;
    ReceiptConversion::TextOutput out(text);
    const ReceiptConversion::Rules rules{ReceiptConversion::INGENICO_CODES, nullptr, nullptr,
                                         false};
    EXPECT_TRUE(ReceiptConversion::convert(reinterpret_cast<const unsigned char*>(printed.data()),
                                           printed.size(), rules, out));
    return text;
}

constexpr char kPrintedLineFeed = static_cast<char>(ReceiptConversion::INGENICO_CODES.lineFeed);

TEST(CardMask, ACardNumberWrappedWithTheReceiptsLineIsMasked) {
    const std::string printed =
        std::string("NUMERO CARTA 4024007103939509") + kPrintedLineFeed + "TOTALE EUR 12,50";
    EXPECT_EQ(masked(receiptText(printed)), "NUMERO CARTA 402400*****\n*9509\nTOTALE EUR 12,50");
    // The number at every column of its line, so that the wrap falls at every place inside it;
    // the receipt as the logs show it, in clear and in hexadecimal.
    std::size_t cases = 0;
    std::vector<std::string> failures;
    for (const std::string& card : cardForms()) {
        for (std::size_t column = 0; column < ReceiptConversion::LINE_WIDTH; ++column) {
            const std::string head(column, '.');
            const std::string receipt = receiptText(head + card + kPrintedLineFeed + "FINE");
            // The number as the receipt shows it: its characters and a wrap among them.
            std::size_t end = head.size();
            for (std::size_t kept = 0; kept < card.size(); ++end) kept += receipt[end] != '\n';
            const std::string shown = receipt.substr(head.size(), end - head.size());
            cases += checkEveryEncoding(head, shown, receipt.substr(end), failures);
        }
    }
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << cases
                                  << ", first: " << failures.front();
}

TEST(CardMask, CardNumbersAmongOtherGroupsAreMaskedInEveryEncoding) {
    // Groups before the number (a date, a telephone prefix, another number) and after it (an
    // expiry, an amount, another number).
    const char* const heads[] = {"", "DATA 2024 ", "12 05 2024 ", "TEL +39 06 ",
                                 "4024 0071 0393 9509 "};
    const char* const tails[] = {"", " 2612", "-12-50 EUR", " 4539 5787 6362 1486"};
    std::size_t cases = 0;
    std::vector<std::string> failures;
    for (const std::string& card : cardForms()) {
        if (!grouped(card)) continue;
        for (const char* head : heads)
            for (const char* tail : tails) cases += checkEveryEncoding(head, card, tail, failures);
    }
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << cases
                                  << ", first: " << failures.front();
}

TEST(CardMask, AfterPlusOnlyATelephoneNumbersDigitsAreLeftInClear) {
    // Groups of 13 to 15 digits after '+' are a telephone number; more are none.
    constexpr std::size_t kLongestTelephone = 15;
    std::size_t cases = 0;
    std::vector<std::string> failures;
    for (const std::string& card : cardForms()) {
        if (!grouped(card)) continue;
        if (digitCount(card) > kLongestTelephone) {
            cases += checkEveryEncoding("TEL+", card, ";", failures);
            continue;
        }
        for (Encoding encoding : kEncodings) {
            const std::string before = encode("TEL+" + card + ";", encoding);
            EXPECT_EQ(masked(before), before);
        }
    }
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << cases
                                  << ", first: " << failures.front();
}

TEST(CardMask, TextsWithoutCardNumbersAreUnchangedInEveryEncoding) {
    // Ordinary outcome and receipt texts: amounts, dates, tickets, telephone numbers after '+'
    // (also of a card number's length), short runs of digits and groups too few. The codes of
    // their characters hold a letter, as an outcome's do (punctuation, line ends, most capitals
    // from J): a run of hexadecimal digits that holds none is digits as well, and masked as such.
    const char* const texts[] = {
        "OPERAZIONE ESEGUITA\n",
        "pagamento eseguito EUR 12,50 IMPORTO 000001250",
        "12/05/2024 10:30",
        "TICKET 0123456789;RIC 99",
        "+39 06 1234 5678",
        "+39 0612 3456789",
        "tel.+39-333-123-4567",
        "4999-1111-2222; 12345",
        "CARTA ****-1234",
        "CAFE;BABE DEAD-BEEF",
        // Numbers on lines one after the other, lists of groups and telephone numbers that hold
        // no card number: no stretch of them passes the Luhn check, no chain after '+' is
        // longer than a telephone number.
        "DATA 12/05/2024 ORA 10:30\nIMPORTO EUR 12,50\n000001250",
        "STAN 000123\n12345678 AUT 123456",
        "STAN 000123\r\n12345678 AUT 123456",
        "STAN 000123\n 12345678 AUT 123456",
        "IMPORTO\t000001250\tEUR 12,50",
        "ORA 12 05 2024 10 30 00 12 05 2024",
        "LISTA 4999 1111 2222 3333 4445",
        "+39 333 123 4567 890",
        "+39 06 1234 5678\n+39 0612 3456789",
        "",
    };
    for (const char* text : texts) {
        for (Encoding encoding : kEncodings) {
            const std::string before = "ESITO:" + encode(text, encoding) + ";";
            EXPECT_EQ(masked(before), before) << text;
        }
    }
}

TEST(CardMask, OnlyTheGivenLengthIsRead) {
    // Past the given length nothing is read: a run, a chain of groups and a line of pairs cut
    // short of a card number's digits stay as they are.
    const struct {
        const char* text;
        std::size_t length;
    } cases[] = {
        {"4000123412341234", 12},
        {"4999 1111 2222 3334", 14},
        {"34 39 39 39 20 31 31 31 31 20 32 32 32 32 20 33 33 33 34", 41},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        CardMask::maskCardNumbers(&text[0], c.length);
        EXPECT_EQ(text, c.text);
    }
    CardMask::maskCardNumbers(nullptr, 10);
}

}  // namespace
