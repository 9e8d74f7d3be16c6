// Field access: the servers' windows (2500, 7500, kelsid's 2000 and 1000), the bounded and
// unbounded forms, the client libraries' rules, and the field-length query.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/FieldCsv.h"

namespace {

constexpr int kDst = 16;

struct Got {
    bool ok;
    std::string field;
};

Got field(int n, const std::string& src, int dstLen = kDst, char sep = ';') {
    char dst[64];
    std::memset(dst, '?', sizeof dst);
    bool ok = getFieldCSV(n, src.c_str(), dst, dstLen, sep);
    return {ok, std::string(dst, strnlen(dst, sizeof dst))};
}

}  // namespace

TEST(GetFieldCSV, TableOfFields) {
    struct Case {
        const char* src;
        int n;
        int dstLen;
        bool ok;
        const char* field;
    } cases[] = {
        {"ECR;0001;25;;4F", 3, kDst, true, "25"},
        {"ECR;0001;25;;4F", 4, kDst, true, ""},
        {"ECR;0001;25;;4F", 5, kDst, true, "4F"},  // ends at the end of the text
        {"ECR;0001;25;;4F", 6, kDst, false, ""},   // missing
        {"A;B;", 3, kDst, true, ""},               // empty field after the last separator
        {"A;B;", 4, kDst, false, ""},
        {"", 1, kDst, true, ""},
        {"", 2, kDst, false, ""},
        {"ABCD;E", 1, 5, true, "ABCD"},    // exactly dstLen-1 bytes fit
        {"ABCDE;F", 1, 5, false, "ABCD"},  // dstLen bytes: cut to dstLen-1
        {"ABCDE", 1, 5, false, "ABCD"},
        {"X;Y", 2, 1, false, ""},  // room for the terminator only
    };
    for (const auto& c : cases) {
        Got g = field(c.n, c.src, c.dstLen);
        EXPECT_EQ(g.ok, c.ok) << c.src << " field " << c.n;
        EXPECT_EQ(g.field, c.field) << c.src << " field " << c.n;
    }
}

TEST(GetFieldCSV, OtherSeparators) {
    EXPECT_EQ(field(2, "OK$Tutto bene$12", kDst, '$').field, "Tutto bene");
    EXPECT_EQ(field(3, "a|b|c", kDst, '|').field, "c");
    EXPECT_EQ(field(2, "a;b|c", kDst, '|').field, "c");
}

TEST(GetFieldCSV, NonPositiveFieldOrDestinationLeavesDestinationUntouched) {
    for (int n : {0, -1}) {
        char dst[4] = {'k', 'e', 'e', 'p'};
        EXPECT_FALSE(getFieldCSV(n, "A;B", dst, 4));
        EXPECT_EQ(std::string(dst, 4), "keep");
    }
    char dst[4] = {'k', 'e', 'e', 'p'};
    EXPECT_FALSE(getFieldCSV(1, "A;B", dst, 0));
    EXPECT_EQ(std::string(dst, 4), "keep");
    EXPECT_FALSE(getFieldCSV(1, nullptr, dst, 4));
}

TEST(GetFieldCSV, DestinationIsClearedToItsLength) {
    char dst[8];
    std::memset(dst, 'x', sizeof dst);
    EXPECT_TRUE(getFieldCSV(1, "AB;C", dst, 8));
    for (int i = 2; i < 8; ++i) EXPECT_EQ(dst[i], '\0') << i;
}

// Windows: a field inside the window, one that runs into its end, one that starts past it.
TEST(GetFieldCSV, WindowsOfEveryServerCaller) {
    struct Case {
        const char* name;
        int window;
        bool (*read)(int, const char*, char*, int);
    } windows[] = {
        {"getFieldCSV", FieldCsv::kWindow,
         [](int n, const char* s, char* d, int l) { return getFieldCSV(n, s, d, l); }},
        {"getFieldCSV_v2", FieldCsv::kWindowLong,
         [](int n, const char* s, char* d, int l) { return getFieldCSV_v2(n, s, d, l, ';'); }},
        {"kelsid ';'", FieldCsv::kWindowKelsid,
         [](int n, const char* s, char* d, int l) {
             return FieldCsv::extract(n, s, d, l, ';',
                                      FieldCsv::serverRules(FieldCsv::kWindowKelsid));
         }},
        {"kelsid sep", FieldCsv::kWindowKelsidSep,
         [](int n, const char* s, char* d, int l) {
             return FieldCsv::extract(n, s, d, l, ';',
                                      FieldCsv::serverRules(FieldCsv::kWindowKelsidSep));
         }},
    };
    for (const auto& w : windows) {
        char dst[kDst];
        // Field 2 = "TAIL" starting 10 bytes before the window's end: inside.
        std::string inside = std::string(w.window - 11, 'a') + ";TAIL;rest";
        EXPECT_TRUE(w.read(2, inside.c_str(), dst, kDst)) << w.name;
        EXPECT_STREQ(dst, "TAIL") << w.name;

        // Field 2 runs across the window's end: cut at the window, false.
        std::string across = std::string(w.window - 3, 'a') + ";TAIL;rest";
        EXPECT_FALSE(w.read(2, across.c_str(), dst, kDst)) << w.name;
        EXPECT_STREQ(dst, "TA") << w.name;

        // The separator before field 2 lies at the window's end: field 2 is missing.
        std::string past = std::string(w.window, 'a') + ";TAIL";
        std::memset(dst, 'x', sizeof dst);
        EXPECT_FALSE(w.read(2, past.c_str(), dst, kDst)) << w.name;
        EXPECT_STREQ(dst, "") << w.name;

        // The text ends exactly at the window: the last field reaches the bound.
        std::string exact = std::string(w.window - 4, 'a') + ";END";
        EXPECT_FALSE(w.read(2, exact.c_str(), dst, kDst)) << w.name;
        EXPECT_STREQ(dst, "END") << w.name;
    }
}

TEST(GetFieldCSVUnbounded, BoundIsTheCallersLength) {
    char dst[kDst];
    const char* text = "AB;CDE;FG";
    // srcLen = text length: the last field is whole but reached the bound.
    EXPECT_FALSE(getFieldCSV_unbounded(3, text, 9, dst, kDst));
    EXPECT_STREQ(dst, "FG");
    EXPECT_FALSE(getFieldCSV_unbounded(3, text, -1, dst, kDst));
    EXPECT_STREQ(dst, "FG");
    EXPECT_TRUE(getFieldCSV_unbounded(2, text, -1, dst, kDst));
    EXPECT_STREQ(dst, "CDE");
    // A shorter bound cuts the field and hides later ones.
    EXPECT_FALSE(getFieldCSV_unbounded(2, text, 5, dst, kDst));
    EXPECT_STREQ(dst, "CD");
    EXPECT_FALSE(getFieldCSV_unbounded(3, text, 5, dst, kDst));
    EXPECT_STREQ(dst, "");
    // A bound longer than the text stops at the terminator (nothing read beyond it).
    char buffer[12] = "AB;CD";
    buffer[6] = ';';
    buffer[7] = 'Z';
    EXPECT_TRUE(getFieldCSV_unbounded(2, buffer, 12, dst, kDst));
    EXPECT_STREQ(dst, "CD");
    EXPECT_FALSE(getFieldCSV_unbounded(3, buffer, 12, dst, kDst));
    EXPECT_STREQ(dst, "");
    // Other separator and a long text beyond any window.
    std::string longText = std::string(9000, 'a') + "$LAST$";
    EXPECT_TRUE(getFieldCSV_unbounded(2, longText.c_str(), -1, dst, kDst, '$'));
    EXPECT_STREQ(dst, "LAST");
}

// Reads stop at the terminator even when the window is far longer than the text: the bytes after
// it hold separators and fields that a read past it would return as fields of the text.
TEST(GetFieldCSV, NeverReadsPastTheTerminator) {
    const std::string beyond = ";PAST;PAST;PAST;PAST;PAST";
    struct Case {
        const char* text;
        std::vector<std::string> fields;
    } cases[] = {{"A;B", {"A", "B"}}, {"A;B;", {"A", "B", ""}}, {"ABC", {"ABC"}}};
    for (const auto& c : cases) {
        const std::string buffer = std::string(c.text) + '\0' + beyond;
        const char* text = buffer.c_str();
        for (int n = 1; n <= 5; ++n) {
            const bool present = n <= static_cast<int>(c.fields.size());
            const std::string want = present ? c.fields[n - 1] : "";
            SCOPED_TRACE(std::string(c.text) + " field " + std::to_string(n));
            char dst[kDst];
            EXPECT_EQ(getFieldCSV(n, text, dst, kDst), present);
            EXPECT_EQ(std::string(dst), want);
            EXPECT_EQ(getFieldCSV_v2(n, text, dst, kDst, ';'), present);
            EXPECT_EQ(std::string(dst), want);
            EXPECT_EQ(getFieldCSV_unbounded(n, text, static_cast<int>(buffer.size()), dst, kDst),
                      present);
            EXPECT_EQ(std::string(dst), want);
            int size = 0;
            EXPECT_TRUE(getLenFieldCSV(n, text, &size));
            EXPECT_EQ(size, static_cast<int>(want.size()) + 1);
            std::strcpy(dst, "untouched");
            EXPECT_EQ(FieldCsv::extract(n, text, dst, kDst, ';',
                                        FieldCsv::clientRules(FieldCsv::kWindowLibKelsid)),
                      present);
            EXPECT_EQ(std::string(dst), present ? want : "untouched");
        }
    }
}

TEST(FieldCsvClientRules, MissingFieldLeavesDestinationAndCutFieldCounts) {
    for (int window : {FieldCsv::kWindowLibVantor, FieldCsv::kWindowLibKelsid}) {
        const FieldCsv::Rules rules = FieldCsv::clientRules(window);
        char dst[6] = {'k', 'e', 'e', 'p', 'x', 'x'};
        EXPECT_FALSE(FieldCsv::extract(4, "0;1;", dst, 6, ';', rules));
        EXPECT_EQ(std::string(dst, 6), "keepxx");
        EXPECT_TRUE(FieldCsv::extract(3, "0;1;", dst, 6, ';', rules));  // empty, after last ';'
        EXPECT_STREQ(dst, "");
        EXPECT_TRUE(FieldCsv::extract(1, "PGMPX;1", dst, 5, ';', rules));  // cut, still found
        EXPECT_STREQ(dst, "PGMP");
        std::string across = std::string(window - 3, '9') + ";ABCDEF";
        EXPECT_FALSE(FieldCsv::extract(2, across.c_str(), dst, 6, ';', rules));
        std::string inside = std::string(window - 10, '9') + ";ABC;";
        EXPECT_TRUE(FieldCsv::extract(2, inside.c_str(), dst, 6, ';', rules));
        EXPECT_STREQ(dst, "ABC");
    }
}

TEST(GetLenFieldCSV, SizesWithTerminator) {
    struct Case {
        const char* src;
        int n;
        char sep;
        int size;
    } cases[] = {
        {"AB;CDE;", 2, ';', 4}, {"AB;CDE;", 1, ';', 3}, {"AB;CDE;", 3, ';', 1},
        {"AB;CDE;", 9, ';', 1}, {"", 1, ';', 1},        {"x$yy$zzz", 3, '$', 4},
    };
    for (const auto& c : cases) {
        int size = -7;
        EXPECT_TRUE(getLenFieldCSV(c.n, c.src, &size, c.sep)) << c.src << " " << c.n;
        EXPECT_EQ(size, c.size) << c.src << " " << c.n;
    }
    int size = -7;
    EXPECT_FALSE(getLenFieldCSV(0, "AB", &size));
    EXPECT_FALSE(getLenFieldCSV(-2, "AB", &size));
    EXPECT_EQ(size, -7);
    EXPECT_TRUE(getLenFieldCSV(2, "AB;CDE;", &size));
    EXPECT_EQ(size, 4);
}

TEST(GetLenFieldCSV, SizeThenUnboundedReadOfALongField) {
    std::string text = "H;" + std::string(12000, 'p') + ";T";
    int size = 0;
    ASSERT_TRUE(getLenFieldCSV(2, text.c_str(), &size));
    ASSERT_EQ(size, 12001);
    std::string dst(static_cast<size_t>(size), 'x');
    EXPECT_TRUE(getFieldCSV_unbounded(2, text.c_str(), -1, &dst[0], size));
    EXPECT_EQ(std::strlen(dst.c_str()), 12000u);
}
