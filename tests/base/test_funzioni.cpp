// Fixed-buffer text functions: in-place replacement within the buffer limits, the outcome-text
// '|' rewrite, substring copy, date/time stamps and integer text.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "base/funzioni.h"

// Gives 1 or 0 and is case-sensitive, since "dati" is not found in "ERRORE". An empty needle is
// found in any text.
TEST(Contains, Table) {
    EXPECT_EQ(contains("ERRORE DATI TCP", "DATI"), 1);
    EXPECT_EQ(contains("ERRORE", "dati"), 0);
    EXPECT_EQ(contains("abc", ""), 1);
    EXPECT_EQ(contains("", "a"), 0);
}

// Returns 1 even when nothing matches, as "abc" with "z" shows. The search resumes after each
// inserted text, so "aaa" with "aa"->"b" gives "ba", and "x"->"xx" does not loop.
TEST(PelReplace, ReplacesLeftToRightWithoutOverlap) {
    struct Case {
        int (*fn)(char*, const char*, const char*);
        const char* text;
        const char* from;
        const char* to;
        const char* expected;
    } cases[] = {
        {PelReplace_v2, "1.50", ".", ",", "1,50"},
        {replace, "aaa", "aa", "b", "ba"},
        {replace, "a.b.c", ".", "", "abc"},
        {PelReplace_v2, "x", "x", "xx", "xx"},  // inserted text is not searched again
        {PelReplace_v2, "abc", "z", "y", "abc"},
        {replace, "", "a", "b", ""},
        {PelReplace_v2, "<br><br>", "<br>", "\n", "\n\n"},
    };
    for (const auto& c : cases) {
        char buf[64];
        std::strcpy(buf, c.text);
        EXPECT_EQ(c.fn(buf, c.from, c.to), 1) << c.text;
        EXPECT_STREQ(buf, c.expected) << c.text;
    }
}

// The limits: the longest text accepted, one longer refused, and growth past the limit refused.
TEST(PelReplace, RefusesTextsAndResultsBeyondTheLimit) {
    // Each function is paired with its own length limit, so both run the same limit checks below.
    struct Case {
        int (*fn)(char*, const char*, const char*);
        int limit;
    } cases[] = {{PelReplace_v2, kPelReplaceLimit}, {replace, kReplaceLimit}};
    for (const auto& c : cases) {
        // The buffer holds limit characters, a terminator and one spare zero, so the too-long text
        // still fits with its terminator.
        std::vector<char> buf(static_cast<size_t>(c.limit) + 2, '\0');
        auto setText = [&](const std::string& t) {
            std::fill(buf.begin(), buf.end(), '\0');
            std::memcpy(buf.data(), t.data(), t.size());
        };

        const std::string atLimit = std::string(static_cast<size_t>(c.limit) - 1, 'a') + ".";
        setText(atLimit);
        EXPECT_EQ(c.fn(buf.data(), ".", ","), 1) << c.limit;
        EXPECT_EQ(std::string(buf.data()).back(), ',');

        // limit+1 characters are refused before any change, and the text stays exactly as it was.
        const std::string tooLong = std::string(static_cast<size_t>(c.limit), 'a') + ".";
        setText(tooLong);
        EXPECT_EQ(c.fn(buf.data(), ".", ","), 0) << c.limit;
        EXPECT_EQ(std::string(buf.data()), tooLong);

        // Replacing "." with ".." would reach limit+1 characters. The result length is checked
        // before writing, so the text is left unchanged.
        setText(atLimit);  // one more character would not fit: refused, unchanged
        EXPECT_EQ(c.fn(buf.data(), ".", ".."), 0) << c.limit;
        EXPECT_EQ(std::string(buf.data()), atLimit);

        // limit-1 characters grow by one to exactly limit, which is still accepted.
        const std::string shorter = std::string(static_cast<size_t>(c.limit) - 2, 'a') + ".";
        setText(shorter);  // growth up to exactly the limit is fine
        EXPECT_EQ(c.fn(buf.data(), ".", ".."), 1) << c.limit;
        EXPECT_EQ(std::strlen(buf.data()), static_cast<size_t>(c.limit));
    }
    // Doubling all 4999 characters would give 9998. The call refuses it as a whole and makes no
    // partial change at the start.
    char text[5000];
    std::memset(text, 'a', 4999);
    text[4999] = '\0';
    EXPECT_EQ(PelReplace_v2(text, "a", "aa"), 0);  // would double: refused
    EXPECT_EQ(std::strlen(text), 4999u);
    EXPECT_EQ(text[0], 'a');
}

// An empty search text is refused with 0. replaceWithin takes its limit from the caller: "axyzc"
// fits 5 exactly, one more character is refused, and a limit above kReplaceLimit is refused
// outright.
TEST(PelReplace, EmptyFromAndCallerLimit) {
    char buf[16] = "abc";
    EXPECT_EQ(PelReplace_v2(buf, "", "x"), 0);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(replaceWithin(buf, 5, "b", "xyz"), 1);
    EXPECT_STREQ(buf, "axyzc");
    EXPECT_EQ(replaceWithin(buf, 5, "a", "aa"), 0);
    EXPECT_STREQ(buf, "axyzc");
    EXPECT_EQ(replaceWithin(buf, kReplaceLimit + 1, "a", "b"), 0);
}

// The first '|' becomes '#'. Without one, the text shifts right behind a leading '#' and stays
// within len bytes. Filling the buffer with 'z' shows the byte at len is never written. With
// "ABCD" and len 5, the shift drops 'D'.
TEST(FindPipeCentroServizi, FirstPipeReplacedOrHashPrefixed) {
    struct Case {
        const char* text;
        int len;
        const char* expected;
    } cases[] = {
        {"A|B|C", 45, "A#B|C"}, {"ABC", 45, "#ABC"}, {"", 45, "#"},
        {"|", 45, "#"},         {"ABC", 5, "#ABC"},  // text of len-2 characters: room for the '#'
        {"ABCD", 5, "#ABC"},  // text of len-1 characters: the last one gives way
    };
    for (const auto& c : cases) {
        char buf[64];
        std::memset(buf, 'z', sizeof buf);
        std::memcpy(buf, c.text, std::strlen(c.text) + 1);
        findPipeCentroServiziandReplace(buf, c.len, '|', '#');
        EXPECT_STREQ(buf, c.expected) << c.text;
        EXPECT_EQ(buf[c.len], 'z') << c.text;  // nothing written past len bytes
    }
}

// A 44999-character outcome text with no '|' gets its '#' prefix and keeps the same length, so its
// last character gives way.
TEST(FindPipeCentroServizi, OutcomeTextFillingItsBuffer) {
    constexpr int kLen = 45000;
    std::vector<char> buf(kLen, 'M');
    buf[kLen - 1] = '\0';
    findPipeCentroServiziandReplace(buf.data(), kLen, '|', '#');
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(std::strlen(buf.data()), static_cast<size_t>(kLen - 1));
}

// Copies count bytes from the 0-based start, so "20240305" from 4 gives "03", then terminates. A
// zero or negative count gives "". Embedded terminators are copied like any other byte.
TEST(MidCopy, CopiesCountBytes) {
    char dst[16];
    Mid(dst, "20240305", 4, 2);
    EXPECT_STREQ(dst, "03");
    Mid(dst, "abc", 1, 0);
    EXPECT_STREQ(dst, "");
    Mid(dst, "abc", 1, -3);
    EXPECT_STREQ(dst, "");
    const char withNul[] = {'a', '\0', 'b', 'c'};
    Mid(dst, withNul, 0, 4);  // does not stop at the terminator
    EXPECT_EQ(std::memcmp(dst, withNul, 4), 0);
    EXPECT_EQ(dst[4], '\0');
}

// Stamps are 8 date digits, 6 time digits and an optional 3 millisecond digits. The "20" check
// takes a year of this century. The two-argument form writes no milliseconds.
TEST(GetDataOra, StampsHaveTheirWidths) {
    char date[9] = {0};
    char timeOfDay[7] = {0};
    char ms[4] = {'x', 'x', 'x', 'x'};
    getDataOra(date, timeOfDay, ms);
    EXPECT_EQ(std::strlen(date), 8u);
    EXPECT_EQ(std::strlen(timeOfDay), 6u);
    EXPECT_EQ(std::strlen(ms), 3u);
    for (const char* s : {static_cast<const char*>(date), static_cast<const char*>(timeOfDay),
                          static_cast<const char*>(ms)}) {
        for (const char* p = s; *p; ++p) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(*p)));
    }
    EXPECT_EQ(std::string(date, 2), "20");
    char date2[9] = {0};
    char time2[7] = {0};
    getDataOra(date2, time2);
    EXPECT_EQ(std::strlen(date2), 8u);
    EXPECT_EQ(std::strlen(time2), 6u);
}

// Returns its buffer and uses lowercase digits. A negative value gets '-' in base 10, while -1 in
// base 16 prints as "ffffffff". INT_MIN prints whole, and bases 0 and 1 give "".
TEST(Itoa, Table) {
    struct Case {
        int value;
        int base;
        const char* expected;
    } cases[] = {
        {10, 16, "a"},      {255, 16, "ff"},      {0, 10, "0"},
        {1234, 10, "1234"}, {-42, 10, "-42"},     {-2147483647 - 1, 10, "-2147483648"},
        {5, 2, "101"},      {-1, 16, "ffffffff"}, {2147483647, 10, "2147483647"},
        {7, 0, ""},         {7, 1, ""},
    };
    for (const auto& c : cases) {
        char buf[40];
        EXPECT_EQ(itoa(c.value, buf, c.base), buf);
        EXPECT_STREQ(buf, c.expected) << c.value << " base " << c.base;
    }
}
