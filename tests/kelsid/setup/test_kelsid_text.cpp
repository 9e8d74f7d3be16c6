// kelsid's field and text functions: the two field forms and their windows, trims, padding,
// case, the date stamp, label values over long texts and the totals of a closing receipt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "kelsid/setup/KelsidText.h"

namespace {

// Every buffer under test is first filled with this byte, so a check can tell the bytes a function
// wrote from those it left alone; the lower-case test spells it out as '?' in its expected
// strings.
constexpr char kUntouched = '?';

// Outcome of one getFieldCSV call: its return value and the destination read up to its first NUL.
struct Field {
    bool ok;
    std::string text;
};

// Field n of src into a poisoned destination of dstLen characters (sep 0: the ';' form).
Field field(int n, const std::string& src, int dstLen, char sep = 0) {
    // 64 bytes covers every dstLen used here (at most 10), so the call's own limit, not the array,
    // decides how much is written.
    char dst[64];
    std::memset(dst, kUntouched, sizeof dst);
    // A zero sep picks the overload without a separator argument, so the ';' form is reached
    // through its own entry point rather than by passing ';'.
    const bool ok = sep == 0 ? Kelsid::getFieldCSV(n, src.c_str(), dst, dstLen)
                             : Kelsid::getFieldCSV(n, src.c_str(), dst, dstLen, sep);
    // strnlen bounds the read, so a destination left without a terminator comes back as its 64
    // poison bytes instead of running past the array.
    return {ok, std::string(dst, strnlen(dst, sizeof dst))};
}

// A receipt line: label and its value right-aligned, 24 characters in all.
std::string line(const std::string& label, const std::string& value) {
    // Spaces fill the gap to 24: "Num. Pagamenti" (14) with "5" (1) gets 9 of them, giving the
    // "Num. Pagamenti         5" lines the receipt tests look for; callers keep label and value
    // within 24 characters together.
    return label + std::string(24 - label.size() - value.size(), ' ') + value + "\n";
}

}  // namespace

TEST(KelsidText, FieldFormsAndTheirWindows) {
    // Fields count from 1: field 1 is "ECR", 3 is "PGM", 4 the ten digits, 5 the empty text after
    // the trailing ';', and 6 does not exist.
    const std::string request = "ECR;0001;PGM;1234567890;";
    // A separator at 1500 lies inside the ';' window (2000) and outside the other (1000).
    const std::string far = std::string(1500, 'x') + ";tail";
    // The same layout with '|' must fail, so the separator form scans a shorter stretch of the
    // source than the ';' form does.
    const std::string farPipe = std::string(1500, 'x') + "|tail";
    struct Case {
        const std::string& src;
        int n;
        int dstLen;
        char sep;
        bool ok;
        const char* text;
    } cases[] = {
        {request, 3, 5, 0, true, "PGM"},
        {request, 5, 5, 0, true, ""},  // after the last separator
        {request, 6, 5, 0, false, ""},
        {request, 4, 5, 0, false, "1234"},  // cut to fit
        {std::string("a|b|c"), 2, 10, '|', true, "b"},
        {std::string("a;;b"), 2, 10, 0, true, ""},
        {far, 2, 10, 0, true, "tail"},
        {farPipe, 2, 10, '|', false, ""},
    };
    // A field longer than dstLen - 1 is cut and reported as a failure: field 4 into 5 bytes keeps
    // "1234". A field that does not exist, or lies beyond the window, also fails but leaves an
    // empty text, so the destination is still terminated.
    for (const Case& c : cases) {
        const Field f = field(c.n, c.src, c.dstLen, c.sep);
        // Only the first 24 characters of the source go into the message, which keeps the
        // 1500-character sources readable.
        EXPECT_EQ(f.ok, c.ok) << c.src.substr(0, 24) << " field " << c.n;
        EXPECT_EQ(f.text, c.text) << c.src.substr(0, 24) << " field " << c.n;
    }
    // No field 0: the destination is left as it was.
    for (char sep : {'\0', '|'}) {
        char dst[8];
        std::memset(dst, kUntouched, sizeof dst);
        // A sep of '\0' goes through the ';' overload on the request, and '|' through the
        // separator overload on a short source.
        const bool ok = sep == 0 ? Kelsid::getFieldCSV(0, request.c_str(), dst, sizeof dst)
                                 : Kelsid::getFieldCSV(0, "a|b", dst, sizeof dst, sep);
        EXPECT_FALSE(ok);
        // All eight bytes are compared with the poison, so even a terminator written at dst[0]
        // would fail, unlike the absent-field cases above.
        EXPECT_EQ(std::string(dst, sizeof dst), std::string(sizeof dst, kUntouched));
    }
}

TEST(KelsidText, LeadingTrims) {
    struct Case {
        bool keepOne;  // TrimLeft, else ltrim
        char c;
        const char* in;
        const char* out;
    } cases[] = {
        {true, '0', "000123", "123"}, {true, '0', "000", "0"},    {true, '0', "0", "0"},
        {true, '0', "", ""},          {true, '0', "0100", "100"}, {true, ' ', "12", "12"},
        {false, ' ', "   7", "7"},    {false, '0', "000", ""},    {false, '0', "00701", "701"},
        {false, ' ', "", ""},
    };
    // TrimLeft keeps one c when the whole text is made of it ("000" gives "0") while ltrim empties
    // it; "0100" giving "100" shows that only the leading run is removed.
    for (const Case& c : cases) {
        char text[16];
        std::memset(text, kUntouched, sizeof text);
        // Inputs are at most six characters, so strcpy stays well inside the 16 bytes and the
        // poison lies past the terminator.
        std::strcpy(text, c.in);
        char* got = c.keepOne ? TrimLeft(text, c.c) : ltrim(text, c.c);
        // Both functions hand back the pointer they were given, so the trimmed text is moved down
        // to the start of the buffer rather than returned as an offset into it.
        EXPECT_EQ(got, text);
        EXPECT_STREQ(text, c.out) << (c.keepOne ? "TrimLeft " : "ltrim ") << c.in;
    }
}

TEST(KelsidText, TrimWhiteSpace) {
    struct Case {
        const char* src;
        int size;
        int result;
        const char* out;
    } cases[] = {
        {"  hello  ", 4, 3, "hel"},
        {"  hello  ", 16, 5, "hello"},
        {"\t x y \r\n", 16, 3, "x y"},
        {"    ", 16, 1, ""},  // white space only: empty, yet 1
        {"", 16, 1, ""},
        {"hello", 1, 0, ""},
    };
    // size counts the destination's bytes including its terminator: size 4 holds "hel" and the
    // return is the 3 characters written; size 1 leaves room only for the terminator and returns
    // 0.
    for (const Case& c : cases) {
        char dst[20];
        std::memset(dst, kUntouched, sizeof dst);
        EXPECT_EQ(trimwhitespace(dst, c.size, c.src), c.result) << "'" << c.src << "'";
        EXPECT_STREQ(dst, c.out) << "'" << c.src << "'";
        // The byte at dst[size] keeps its poison, so no case writes past the size it was given.
        EXPECT_EQ(dst[c.size], kUntouched) << "written past " << c.size;
    }
    char dst[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
    // With size 0 nothing is written, not even a terminator, and the result is 0.
    EXPECT_EQ(trimwhitespace(dst, 0, "hello"), 0);
    EXPECT_EQ(dst[0], kUntouched);
}

TEST(KelsidText, PadLeftWithinItsBuffer) {
    struct Case {
        const char* in;
        int width;
        std::size_t size;
        const char* out;
    } cases[] = {
        {"12", 10, 32, "        12"},
        {"12", 10, 11, "        12"},  // exactly fits
        {"12", 10, 10, "12"},          // the width does not fit the buffer
        {"12345678901", 10, 32, "12345678901"},
        {"1234567890", 10, 32, "1234567890"},
        {"", 3, 32, "   "},
        {"7", 0, 32, "7"},
    };
    // Padding is done only when the width plus its terminator fits size: width 10 pads in 11 bytes
    // but leaves "12" as it was in 10. Texts already at or past the width stay unchanged, and each
    // case returns 1.
    for (const Case& c : cases) {
        char text[40];
        std::memset(text, kUntouched, sizeof text);
        std::strcpy(text, c.in);
        EXPECT_EQ(PadLeft(text, c.width, ' ', c.size), 1);
        EXPECT_STREQ(text, c.out) << c.in << " to " << c.width;
        // text[size] is the first byte outside the stated buffer; it must keep its poison.
        EXPECT_EQ(text[c.size], kUntouched) << "written past " << c.size;
    }
}

TEST(KelsidText, LowerCaseWithoutTerminator) {
    char dst[16];
    std::memset(dst, kUntouched, sizeof dst);
    // The 12-byte source lowers only A-Z, passes '-', digits, space and the 0xC9 byte through, and
    // the 13th byte keeps its '?', so no terminator follows the copied text.
    ConvertUpperToLower("ABC-xyz 09Z\xC9", dst, sizeof dst);
    EXPECT_EQ(std::string(dst, 13), "abc-xyz 09z\xC9?");  // bytes other than A-Z unchanged

    std::memset(dst, kUntouched, sizeof dst);
    // With a length of 4 only three bytes are written and dst[3] stays '?': at most length - 1
    // bytes are copied, again without a terminator.
    ConvertUpperToLower("ABCDEFGH", dst, 4);
    EXPECT_EQ(std::string(dst, 5), "abc??");
}

TEST(KelsidText, DateStampIsFourteenCharactersOfNow) {
    // Stamps in this fixed-width format sort as strings in the same order as the times they show,
    // so comparing std::string values checks that the stamp falls between the two readings; the
    // test takes the function to report local time, as localtime_r does.
    auto now = [] {
        char s[16] = {0};
        const std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        std::strftime(s, sizeof s, "%Y%m%d%H%M%S", &tm);
        return std::string(s);
    };
    const std::string before = now();
    char out[20];
    std::memset(out, kUntouched, sizeof out);
    getDataOraYYYYMMDDHHMMSS(out);
    const std::string after = now();
    const std::string stamp(out, 14);
    // Exactly 14 bytes are written: out[14] keeps its poison.
    EXPECT_EQ(out[14], kUntouched);
    EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << stamp;
    EXPECT_LE(before, stamp);
    EXPECT_LE(stamp, after);
}

TEST(KelsidText, LabelValuesAreConsumedLineByLine) {
    std::string receipt =
        "HEAD\n" + line("Num. Pagamenti", "5") + "MID\n" + line("Num. Pagamenti", "12") + "END";
    // The function rewrites the text it searches, so it gets a writable, NUL-terminated copy.
    std::vector<char> text(receipt.begin(), receipt.end());
    text.push_back('\0');
    char value[11];
    // The value is the 10 characters after the label, here the 9 spaces and "5" of the line. After
    // the call the text starts right after those 10 characters, so the first label is gone and the
    // second call finds the second line.
    ASSERT_EQ(GetValueFromString_V2(text.data(), "Num. Pagamenti", value, 10, sizeof value), 1);
    EXPECT_STREQ(value, "         5");
    EXPECT_STREQ(text.data(), "\nMID\nNum. Pagamenti        12\nEND");
    ASSERT_EQ(GetValueFromString_V2(text.data(), "Num. Pagamenti", value, 10, sizeof value), 1);
    EXPECT_STREQ(value, "        12");
    EXPECT_STREQ(text.data(), "\nEND");

    // Absent: nothing changes.
    std::strcpy(value, "keep");
    // With no label left the call returns 0 and touches neither value nor text; an empty label
    // also returns 0.
    EXPECT_EQ(GetValueFromString_V2(text.data(), "Num. Pagamenti", value, 10, sizeof value), 0);
    EXPECT_STREQ(value, "keep");
    EXPECT_STREQ(text.data(), "\nEND");
    EXPECT_EQ(GetValueFromString_V2(text.data(), "", value, 10, sizeof value), 0);

    // The text ends before the label's line does: fewer characters, and nothing is left.
    char shortText[] = "xxNum. Storni  3";
    // Only three characters follow "Num. Storni" in the 16-character text, so asking for 13 yields
    // "  3" and the text is left empty.
    ASSERT_EQ(GetValueFromString_V2(shortText, "Num. Storni", value, 13, sizeof value), 1);
    EXPECT_STREQ(value, "  3");
    EXPECT_STREQ(shortText, "");
}

TEST(KelsidText, LabelValueNeverPassesItsBuffers) {
    // A value output smaller than the value asked for gets what fits.
    char text[] = "Num. Pagamenti      1234";
    char value[8];
    std::memset(value, kUntouched, sizeof value);
    // Size 5 limits the value to 4 characters and a terminator: the first four of "      1234" are
    // spaces, and value[5] keeps its poison.
    ASSERT_EQ(GetValueFromString_V2(text, "Num. Pagamenti", value, 10, 5), 1);
    EXPECT_STREQ(value, "    ");
    EXPECT_EQ(value[5], kUntouched);

    // A tail far longer than a receipt line block (3000 characters and more) is read whole:
    // the second occurrence, 5000 characters further on, is still found.
    std::string big = line("Num. Pagamenti", "1") + std::string(5000, 'z') +
                      line("Num. Pagamenti", "2") + std::string(3000, 'y');
    // Each 24-character line ends in "\n"; after both reads the text keeps only the second line's
    // "\n" and the 3000 'y' characters.
    std::vector<char> buf(big.begin(), big.end());
    buf.push_back('\0');
    char v[11];
    ASSERT_EQ(GetValueFromString_V2(buf.data(), "Num. Pagamenti", v, 10, sizeof v), 1);
    EXPECT_STREQ(v, "         1");
    ASSERT_EQ(GetValueFromString_V2(buf.data(), "Num. Pagamenti", v, 10, sizeof v), 1);
    EXPECT_STREQ(v, "         2");
    EXPECT_EQ(std::string(buf.data()), "\n" + std::string(3000, 'y'));
}

TEST(KelsidText, ClosingReceiptTotals) {
    const std::string pay5 = line("Num. Pagamenti", "5");
    const std::string pay3 = line("Num. Pagamenti", "3");
    const std::string rev2 = line("Num. Storni", "2");
    const std::string pay0 = line("Num. Pagamenti", "0");
    // Every "Num. Pagamenti" and every "Num. Storni" line is summed (5 + 3 = 8; 2 + 2 = 4). The
    // appended block is four line feeds, with the payments total line after the first and the
    // reversals total line after the second, each left out when its sum is 0; both sums 0 append
    // nothing.
    struct Case {
        std::string receipt;
        std::string appended;
    } cases[] = {
        {"CHIUSURA\n" + pay5 + "GRUPPO 2\n" + pay3, "\nNum. Pagamenti         8\n\n\n"},
        {pay5 + rev2 + rev2, "\nNum. Pagamenti         5\nNum. Storni            4\n\n"},
        {rev2, "\n\nNum. Storni            2\n\n"},
        {"TOTALI\n" + pay0, ""},  // both sums 0: unchanged
        {"TOTALI\nnessuna riga\n", ""},
        // Lines far apart in a long receipt are all counted.
        {pay5 + std::string(4000, '-') + pay3 + std::string(2000, '-'),
         "\nNum. Pagamenti         8\n\n\n"},
    };
    for (const Case& c : cases) {
        // The buffer is zero-filled, so the copied receipt is terminated and the room after it is
        // empty.
        std::vector<char> buf(8000, '\0');
        std::memcpy(buf.data(), c.receipt.data(), c.receipt.size());
        // The call returns 1 whether or not it appended anything.
        EXPECT_EQ(CustomizeChiusuraReceipt_AddNumTrans(buf.data(), 8000), 1);
        EXPECT_EQ(std::string(buf.data()), c.receipt + c.appended) << c.receipt.substr(0, 40);
    }
}

TEST(KelsidText, ClosingReceiptStaysWithin7999Characters) {
    const std::string pay = std::string(7980, '-') + "Num. Pagamenti         5";
    struct Case {
        int size;
        std::size_t kept;
    } cases[] = {{8000, 7999}, {9000, 7999}, {8005, 7999}, {7990, 7989}};
    for (const Case& c : cases) {
        std::vector<char> buf(static_cast<std::size_t>(c.size) + 1, kUntouched);
        // 10 characters short of the buffer, at most 7990: the 28 appended ones do not fit.
        const std::size_t len = std::min<std::size_t>(static_cast<std::size_t>(c.size) - 10, 7990);
        // The receipt is the last len characters of pay, so it always ends with the whole payments
        // line (sum 5) and starts with dashes.
        const std::string receipt = pay.substr(pay.size() - len);
        std::memcpy(buf.data(), receipt.c_str(), receipt.size() + 1);
        EXPECT_EQ(CustomizeChiusuraReceipt_AddNumTrans(buf.data(), c.size), 1);
        const std::string got(buf.data(), strnlen(buf.data(), buf.size()));
        EXPECT_EQ(got.size(), c.kept) << c.size;
        EXPECT_EQ(got.substr(0, receipt.size()), receipt) << c.size;
        // The appended block is cut to what fits rather than dropped whole.
        EXPECT_EQ(
            got.substr(receipt.size()),
            std::string("\nNum. Pagamenti         5\n\n\n").substr(0, c.kept - receipt.size()))
            << c.size;
        // The buffer has size + 1 bytes, so buf[size] is the byte just past the stated size.
        EXPECT_EQ(buf[static_cast<std::size_t>(c.size)], kUntouched) << c.size;
    }
    // A receipt already at its limit takes nothing more.
    std::vector<char> full(8000, 'x');
    const std::string line5 = "Num. Pagamenti         5";
    std::memcpy(full.data(), line5.data(), line5.size());
    // 7999 characters with the payments line at the front, so the sum is 5 but not even the first
    // appended line feed has room.
    full[7999] = '\0';
    const std::string before(full.data());
    CustomizeChiusuraReceipt_AddNumTrans(full.data(), 8000);
    EXPECT_EQ(std::string(full.data()), before);
}

TEST(KelsidText, ReplacementInPlaceWithinItsBuffer) {
    const struct {
        std::string text;
        std::size_t capacity;
        const char* pattern;
        const char* replacement;
        int result;
        std::string after;
    } cases[] = {
        {"1$2$$3", 64, "$", "-", 1, "1-2--3"},
        {"8001$8002", 64, "$", "-", 1, "8001-8002"},
        {std::string(1999, '$'), 4000, "$", "-", 1, std::string(1999, '-')},
        {std::string(2000, '$'), 4000, "$", "-", 0, std::string(2000, '$')},  // too long a text
        {"a$b", 4, "$", "--", 0, "a$b"},  // the result would not fit
        {"a$b", 5, "$", "--", 1, "a--b"},
        {"a$b", 64, "", "-", 0, "a$b"},  // no empty pattern
    };
    // Every occurrence is replaced and 1 returned. The text must be under 2000 characters (1999
    // works, 2000 returns 0), and the result with its terminator must fit capacity: "a--b" needs 5
    // bytes, so 4 fails. On each failure the text stays as it was.
    for (const auto& c : cases) {
        // The '#' bytes from capacity on must survive, so no write goes past capacity, even when
        // the call fails.
        std::vector<char> buffer(c.capacity + 8, '#');  // guard bytes past the capacity
        std::copy(c.text.begin(), c.text.end(), buffer.begin());
        buffer[c.text.size()] = '\0';
        EXPECT_EQ(PelReplace(buffer.data(), c.capacity, c.pattern, c.replacement), c.result)
            << c.text.substr(0, 10);
        EXPECT_EQ(std::string(buffer.data()), c.after) << c.text.substr(0, 10);
        for (std::size_t i = c.capacity; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '#');
    }
}
