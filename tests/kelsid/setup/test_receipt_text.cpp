// Receipt conversion for the cash register (control codes of both terminal families, 24-character
// lines, bold and normal markers, the euro sign, blank-line runs, a destination that fills up)
// and the fixed failure texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kelsid/setup/ReceiptText.h"

namespace {

// Type values passed to EstraiScontrino. In these tests only type 5 reads the G_ codes; types 1,
// 2, 3 and the unknown type 0 all read the I_ codes.
constexpr int kIngenico = 1;
constexpr int kPelvoria = 2;
constexpr int kVerifone = 3;
constexpr int kGemalto = 5;
// Fill byte for the bytes past each destination's capacity, checked after every conversion.
constexpr char kGuard = '#';

// Ingenico-family codes.
const std::string I_LF = "\x7D";
const std::string I_BOLD = "\x7F";
const std::string I_NORMAL = "\x7E";
const std::string I_BLANK = "\x1B";
// Gemalto codes.
const std::string G_LF = "\x0A";
const std::string G_BOLD = "\x14";
const std::string G_NORMAL = "\x13";
const std::string G_BLANK = "\x0C";
// Becomes "EUR" in either family; when this receipt has already written two characters or more,
// the last two are taken back first ("A  " then this byte gives "AEUR").
const std::string EURO = "\x80";

// One full receipt line: the conversion breaks lines at 24 characters.
const std::string LINE24 = "ABCDEFGHIJKLMNOPQRSTUVWX";
// 24 characters, its leading and trailing spaces included; the failure-text capacities are built
// on that length.
const std::string MESSAGE = " Messaggio non corretto ";

// result is the conversion's return, text the destination up to its terminator, guardKept whether
// every byte past capacity is still kGuard.
struct Converted {
    int result;
    std::string text;
    bool guardKept;
};

// Converts receipt into a destination of capacity bytes holding before, followed by guard
// bytes that must stay untouched.
Converted convert(const std::string& receipt, int type, std::size_t capacity,
                  const char* bold = "B", const char* normal = "N",
                  const std::string& before = "") {
    const std::size_t guard = 16;
    std::vector<char> out(capacity + guard, kGuard);
    // before is copied with its terminator because the conversion appends to what the destination
    // holds; with no capacity nothing is copied and out[0] stays a guard byte.
    if (capacity > 0) std::memcpy(out.data(), before.c_str(), before.size() + 1);
    Converted c;
    c.result = ReceiptText::EstraiScontrino(receipt.data(), receipt.size(), type, bold, normal,
                                            out.data(), capacity);
    // strnlen stops at capacity, so a destination left without a terminator still yields at most
    // capacity characters.
    c.text = std::string(out.data(), strnlen(out.data(), capacity));
    c.guardKept = true;
    for (std::size_t i = capacity; i < out.size(); ++i) c.guardKept &= out[i] == kGuard;
    return c;
}

std::string errorText(const std::string& message, int code, std::size_t capacity) {
    // One guard byte after capacity, checked on every call just below.
    std::vector<char> out(capacity + 1, kGuard);
    ReceiptText::compilaMsgErroreGemOrv(message.c_str(), out.data(), capacity, code);
    EXPECT_EQ(out[capacity], kGuard);
    return std::string(out.data(), strnlen(out.data(), capacity));
}

}  // namespace

TEST(ReceiptText, ControlCodesByTerminalType) {
    struct Case {
        const char* name;
        int type;
        std::string receipt;
        std::string expected;
    } cases[] = {
        {"line feed", kIngenico, "ABC" + I_LF + "DEF", "ABC\nDEF"},
        {"line feed, Gemalto", kGemalto, "ABC" + G_LF + "DEF", "ABC\nDEF"},
        {"Ingenico: 0x0A copied as it is", kIngenico, "A" + G_LF + "B", "A\nB"},
        {"Ingenico: 0x0A takes a column", kIngenico, LINE24.substr(0, 23) + G_LF + "Z",
         LINE24.substr(0, 23) + "\n\nZ"},
        {"Gemalto: Ingenico line feed copied", kGemalto, "A" + I_LF + "B", "A" + I_LF + "B"},
        {"bold and normal", kPelvoria, I_BOLD + "TOT" + I_NORMAL + "x", "BTOTNx"},
        {"bold and normal, Gemalto", kGemalto, G_BOLD + "TOT" + G_NORMAL + "x", "BTOTNx"},
        {"repeated bold once", kIngenico, I_BOLD + I_BOLD + "X", "BX"},
        {"repeated normal once", kIngenico, "X" + I_NORMAL + I_NORMAL + I_NORMAL, "XN"},
        {"bold again after a character", kIngenico, I_BOLD + "X" + I_BOLD, "BXB"},
        {"blank lines", kIngenico, "A" + I_BLANK + "B", "A\n\n\n\nB"},
        {"blank-line run", kVerifone, I_BLANK + I_BLANK, "\n\n\n\n\n\n\n\n"},
        {"blank lines, Gemalto", kGemalto, "A" + G_BLANK + "B", "A\n\n\n\nB"},
        {"Gemalto: 0x1B copied", kGemalto, "A" + I_BLANK + "B", "A" + I_BLANK + "B"},
        {"Ingenico: 0x0C copied", kIngenico, "A" + G_BLANK, "A" + G_BLANK},
        {"8-bit bytes pass", kIngenico, "CITT\xC0", "CITT\xC0"},
        {"a NUL ends the receipt", kIngenico, std::string("AB\0CD", 5), "AB"},
        {"last line without line feed", kIngenico, "AB" + I_LF + "CD", "AB\nCD"},
        {"unknown type: Ingenico codes", 0, "A" + I_LF + "B", "A\nB"},
    };
    // Under type 1, 0x0A is copied and takes a column: 23 characters and it fill the line, so the
    // automatic break follows it. Each blank-line code gives four line feeds, two give eight. A
    // NUL stops the conversion though the length passed is 5. A marker repeated with nothing
    // between is written once.
    for (const auto& c : cases) {
        const Converted got = convert(c.receipt, c.type, 200);
        EXPECT_EQ(got.result, 1) << c.name;
        EXPECT_EQ(got.text, c.expected) << c.name;
    }
}

TEST(ReceiptText, EmptyMarkersInsertNothing) {
    // Empty or null marker strings write nothing, yet the bold and normal codes are still dropped.
    EXPECT_EQ(convert(I_BOLD + "A" + I_NORMAL, kIngenico, 50, "", "").text, "A");
    EXPECT_EQ(convert(I_BOLD + "A" + I_NORMAL, kIngenico, 50, nullptr, nullptr).text, "A");
}

TEST(ReceiptText, LinesOf24Characters) {
    const std::string six = "123456";
    struct Case {
        const char* name;
        int type;
        std::string receipt;
        std::string expected;
    } cases[] = {
        {"30 characters", kIngenico, LINE24 + six, LINE24 + "\n" + six},
        {"30 characters, Gemalto", kGemalto, LINE24 + six, LINE24 + "\n" + six},
        {"exactly 24", kIngenico, LINE24, LINE24 + "\n"},
        {"48 characters", kIngenico, LINE24 + LINE24, LINE24 + "\n" + LINE24 + "\n"},
        {"line feed follows, 5 bytes after", kIngenico, LINE24 + I_LF + "12345",
         LINE24 + "\n12345"},
        {"line feed follows, 2 bytes after", kIngenico, LINE24 + I_LF + "12", LINE24 + "\n12"},
        {"line feed second to last", kIngenico, LINE24 + I_LF + "1", LINE24 + "\n\n1"},
        {"line feed last", kIngenico, LINE24 + I_LF, LINE24 + "\n\n"},
        {"line feed follows, Gemalto", kGemalto, LINE24 + G_LF + "12345", LINE24 + "\n12345"},
        {"line feed last, Gemalto", kGemalto, LINE24 + G_LF, LINE24 + "\n\n"},
        {"markers take no column", kIngenico,
         "ABCDEFGHIJKL" + I_BOLD + "MNOPQRSTUVWX" + I_NORMAL + "Z",
         "ABCDEFGHIJKLBMNOPQRSTUVWX\nNZ"},
        {"line feed code restarts the count", kIngenico, "AB" + I_LF + LINE24 + "Z",
         "AB\n" + LINE24 + "\nZ"},
        {"blank lines restart the count", kIngenico, "AB" + I_BLANK + LINE24 + "Z",
         "AB\n\n\n\n" + LINE24 + "\nZ"},
    };
    // A break follows every 24th character, even at the end. A line feed code right after a full
    // line merges with that break while at least two bytes follow it, but adds its own line feed
    // when one or none does. Markers take no column, so the normal marker after the 24th character
    // lands after the break.
    for (const auto& c : cases) {
        const Converted got = convert(c.receipt, c.type, 200);
        EXPECT_EQ(got.result, 1) << c.name;
        EXPECT_EQ(got.text, c.expected) << c.name;
    }
}

TEST(ReceiptText, EuroSign) {
    struct Case {
        const char* name;
        std::string receipt;
        std::string before;
        std::string expected;
    } cases[] = {
        {"replaces the two characters before", "A  " + EURO + "5", "", "AEUR5"},
        {"at the start", EURO + "5", "", "EUR5"},
        {"after one character", "A" + EURO, "", "AEUR"},
        {"only what this receipt wrote", EURO, "PRE", "PREEUR"},
        {"a line can grow by one", std::string(20, 'a') + "  " + EURO + "XYZ", "",
         std::string(20, 'a') + "EURXY\nZ"},
        {"after a line feed code", "AB" + I_LF + EURO, "", "AEUR"},
    };
    // "A" alone keeps its character and "PRE" written before the call is untouched, so only
    // characters this receipt wrote, two of them at least, are taken back; after "AB" and a line
    // feed, "B\n" goes. In the 20 'a' case the column count stays at 22, so X and Y still fit and
    // the line runs to 25 characters.
    for (const auto& c : cases) {
        const Converted got = convert(c.receipt, kIngenico, 200, "B", "N", c.before);
        EXPECT_EQ(got.result, 1) << c.name;
        EXPECT_EQ(got.text, c.expected) << c.name;
    }
    // Type 5 turns the byte into "EUR" the same way.
    EXPECT_EQ(convert("A  " + EURO, kGemalto, 50).text, "AEUR");
}

TEST(ReceiptText, AppendsToWhatTheDestinationHolds) {
    // "HEAD\n" stays in front and the receipt is written after it.
    EXPECT_EQ(convert("AB" + I_LF, kIngenico, 50, "B", "N", "HEAD\n").text, "HEAD\nAB\n");
}

// A receipt of 10000 bytes into a small destination: the conversion cut before the first chunk
// that does not fit, never past the destination.
TEST(ReceiptText, LongReceiptIntoSmallDestination) {
    std::string receipt;
    // Nine chunks mixing text, each code, the euro byte and an 8-bit byte repeat until the receipt
    // passes 10000 bytes; it is then cut to exactly 10000.
    const std::string chunks[] = {"TOTALE", I_LF,     I_BOLD,  "EUR 12,50  ",
                                  EURO,     I_NORMAL, I_BLANK, std::string(30, 'x'),
                                  "\xE8"};
    for (std::size_t i = 0; receipt.size() < 10000; ++i) receipt += chunks[i % 9];
    receipt.resize(10000);
    for (int type : {kIngenico, kGemalto}) {
        // With 60000 bytes of room the whole receipt fits, giving the reference the cut
        // conversions are compared with.
        const Converted whole = convert(receipt, type, 60000);
        ASSERT_EQ(whole.result, 1);
        for (std::size_t capacity : {1u, 2u, 5u, 24u, 25u, 100u, 2000u, 8000u}) {
            const Converted cut = convert(receipt, type, capacity);
            // None of these capacities holds the whole conversion, so each returns 0.
            EXPECT_EQ(cut.result, 0) << capacity;
            EXPECT_TRUE(cut.guardKept) << capacity;
            // At least one byte is always left for the terminator.
            EXPECT_LE(cut.text.size(), capacity - 1) << capacity;
            // A later euro sign rewrites at most the last two characters.
            const std::size_t settled = cut.text.size() < 2 ? 0 : cut.text.size() - 2;
            EXPECT_EQ(whole.text.compare(0, settled, cut.text, 0, settled), 0) << capacity;
        }
    }
}

TEST(ReceiptText, DestinationLimits) {
    const std::string receipt = "AB" + I_LF + "CD";       // "AB\nCD": 5 characters
    EXPECT_EQ(convert(receipt, kIngenico, 6).result, 1);  // exact fit
    // With 5 bytes only four characters fit: "AB\nC", and the result is 0.
    const Converted short1 = convert(receipt, kIngenico, 5);
    EXPECT_EQ(short1.result, 0);
    EXPECT_EQ(short1.text, "AB\nC");
    EXPECT_TRUE(short1.guardKept);
    // Chunks are whole: four line feeds need four bytes, "EUR" three.
    const Converted blank = convert("AB" + I_BLANK, kIngenico, 5);
    EXPECT_EQ(blank.result, 0);
    EXPECT_EQ(blank.text, "AB");
    const Converted euro = convert("ABC" + EURO, kIngenico, 4);
    EXPECT_EQ(euro.result, 0);
    EXPECT_EQ(euro.text, "ABC");
    // A character that completes a line is written together with its break: after 23 characters in
    // 25 bytes only one is left, X and the line feed need two, so the line stops at W.
    const Converted wrap = convert(LINE24 + "Z", kIngenico, 25);
    EXPECT_EQ(wrap.result, 0);
    EXPECT_EQ(wrap.text, LINE24.substr(0, 23));
    // Nothing to convert into: no capacity, or a destination without a terminator.
    EXPECT_EQ(convert(receipt, kIngenico, 0).result, 0);
    char full[4] = {'a', 'b', 'c', 'd'};
    // The 4 bytes hold no terminator, so the call returns 0 and leaves them as they were.
    EXPECT_EQ(ReceiptText::EstraiScontrino("X", 1, kIngenico, "B", "N", full, sizeof full), 0);
    EXPECT_EQ(std::string(full, sizeof full), "abcd");
    // An empty or absent receipt converts to nothing.
    EXPECT_EQ(convert("", kIngenico, 10).result, 1);
    char out[8] = "";
    // A null receipt returns 1 and leaves the empty destination empty, whatever length is passed.
    EXPECT_EQ(ReceiptText::EstraiScontrino(nullptr, 10, kIngenico, "B", "N", out, sizeof out), 1);
    EXPECT_STREQ(out, "");
}

TEST(ReceiptText, FailureTexts) {
    const std::string m = MESSAGE;
    const std::string notDone = "\nTRANSAZIONE NON ESEGUITA\n\n";
    struct Case {
        int code;
        std::string expected;
    } cases[] = {
        {11, "00000000$$KO$" + m + "$$" + notDone + m},
        {-2, "KO$" + m + "$$$$" + notDone + m},
        {-3, "KO$" + m + "$$$$" + notDone + m},
        {-4, "KO$" + m + "$$$$" + notDone + m},
        {-7, "KO$" + m + "$$$$" + notDone + m},
        {-5, "KO-" + m + "----" + notDone + m},
        {-6, "KO-" + m + "----" + notDone + m},
        {-105, "KO$0001$" + m + "$$$$$$" + m},
        {0, ""},
        {3, ""},
        {-70, ""},
    };
    // Capacity 2 * 24 + 43 is the longest text, that of code 11, plus its terminator. Codes -5 and
    // -6 use '-' where the others use '$', -105 has no notDone block, and codes 0, 3 and -70 give
    // an empty text.
    for (const Case& c : cases) {
        EXPECT_EQ(errorText(m, c.code, 2 * m.size() + 43), c.expected) << c.code;
    }
    // An empty message leaves only the separators and notDone.
    EXPECT_EQ(errorText("", -7, 100), "KO$$$$$" + notDone);
}

TEST(ReceiptText, FailureTextCapacity) {
    const std::string m = MESSAGE;
    const std::size_t longest = 2 * m.size() + 42;  // code 11, without its terminator
    char out[200];
    std::memset(out, 'x', sizeof out);
    // Code 11 with room for its 90 characters and terminator returns 1.
    EXPECT_EQ(ReceiptText::compilaMsgErroreGemOrv(m.c_str(), out, longest + 1, 11), 1);
    EXPECT_EQ(std::strlen(out), longest);
    std::memset(out, 'x', sizeof out);
    // One byte short, the call returns 0 and writes only an empty text; out[longest] keeps its
    // 'x'.
    EXPECT_EQ(ReceiptText::compilaMsgErroreGemOrv(m.c_str(), out, longest, 11), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(out[longest], 'x');
    // A code without a text empties what the destination held.
    std::strcpy(out, "previous text");
    EXPECT_EQ(ReceiptText::compilaMsgErroreGemOrv(m.c_str(), out, sizeof out, 0), 1);
    EXPECT_STREQ(out, "");
    char tiny[3] = {'a', 'b', 'c'};
    // A 3-byte destination too small for the -2 text returns 0 with all three bytes zeroed.
    EXPECT_EQ(ReceiptText::compilaMsgErroreGemOrv(m.c_str(), tiny, sizeof tiny, -2), 0);
    EXPECT_EQ(std::string(tiny, 3), std::string(3, '\0'));
    // A null destination returns 0.
    EXPECT_EQ(ReceiptText::compilaMsgErroreGemOrv(m.c_str(), nullptr, 10, -2), 0);
}
