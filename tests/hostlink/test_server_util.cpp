// The host links' string functions compute what their core namesakes compute.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/Checksum.h"
#include "base/FieldCsv.h"
#include "base/UtilityText.h"
#include "base/funzioni.h"
#include "hostlink/ServerUtil.h"

namespace {

// The string form and the counted form must give the same value for the same three bytes, and an
// empty string gives zero.
TEST(ServerUtil, CheckValueBothForms) {
    char abc[] = "abc";
    EXPECT_EQ(Server::Util::calcolaMac(std::string("abc")), 3);
    EXPECT_EQ(Server::Util::calcolaMac(3, abc), 3);
    EXPECT_EQ(Server::Util::calcolaMac(std::string()), 0);
    // The counted form includes whatever bytes it is given, a terminator too.
    EXPECT_EQ(Server::Util::calcolaMac(4, abc), CalcolaMac(4, abc));
    // A frame with its fields ended by ';' pins a fixed value and is checked against the core's
    // string version, so the two cannot drift apart unnoticed.
    std::string frame = "MRC001;0014;0000000000000000;";
    EXPECT_EQ(Server::Util::calcolaMac(frame), 58);
    EXPECT_EQ(Server::Util::calcolaMac(frame), Utility::CalcolaMac(frame));
}

TEST(ServerUtil, SplitAndNumberText) {
    auto fields = Server::Util::splitCSV("MRC001;0014;ABCD;58", ';');
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[1], "0014");
    // Edge inputs are an empty text, a lone separator, empty fields in the middle and at the end,
    // and a text with no separator; each must split exactly as the core splits it.
    for (const char* text : {"", ";", "a;;b;", ";;", "x"}) {
        EXPECT_EQ(Server::Util::splitCSV(text, ';'), Utility::splitCSV(text, ';')) << text;
    }
    EXPECT_EQ(Server::Util::to_string(-42), "-42");
}

// Every source is read at field indexes 0 to 4, output sizes 1, 3 and 10, and both separators.
// This covers indexes past the last field, fields longer than the output, and empty fields.
TEST(ServerUtil, FieldsAsTheCoreReadsThem) {
    // A 3000-byte first field is far longer than any output size used here.
    const std::string longField(3000, 'L');
    const std::string sources[] = {"a;bb;ccc;", "a;bb;ccc",        ";;x;",
                                   "",          longField + ";z;", "a,b,c;d"};
    for (const std::string& source : sources) {
        for (int n = 0; n <= 4; ++n) {
            for (int dstLen : {1, 3, 10}) {
                std::string src = source;
                // Both buffers are prefilled with '#' and compared over all 16 bytes, so a byte
                // written past the terminator or past dstLen shows as a difference, not only the
                // returned value.
                char mine[16], core[16];
                std::memset(mine, '#', sizeof mine);
                std::memset(core, '#', sizeof core);
                // The link's version takes a writable pointer, so src is a fresh copy of the
                // source on each pass.
                EXPECT_EQ(Server::Util::getFieldCSV(n, &src[0], mine, dstLen),
                          getFieldCSV(n, src.c_str(), core, dstLen));
                EXPECT_EQ(std::memcmp(mine, core, sizeof mine), 0) << source << " " << n;
                std::memset(mine, '#', sizeof mine);
                std::memset(core, '#', sizeof core);
                EXPECT_EQ(Server::Util::getFieldCSV(n, &src[0], mine, dstLen, ','),
                          getFieldCSV(n, src.c_str(), core, dstLen, ','));
                EXPECT_EQ(std::memcmp(mine, core, sizeof mine), 0) << source << " " << n;
            }
        }
    }
}

TEST(ServerUtil, ReplaceAsTheCoreDoes) {
    struct Case {
        std::string text;
        const char* from;
        const char* to;
    };
    // Cases cover a one-byte pattern grown to two, a pattern removed entirely, an empty pattern,
    // and texts near 8000 bytes whose result keeps that length, stays at 8000, or grows past it.
    const Case cases[] = {
        {"a|b|c", "|", "##"},
        {"aaa", "a", ""},
        {"abc", "", "x"},
        {std::string(7999, 'x'), "x", "x"},
        {std::string(8000, 'x'), "x", "y"},
        {std::string(7990, 'x') + "ab", "ab", "abcdefghijkl"},
    };
    for (const Case& c : cases) {
        // The 64 zero bytes after the text leave room to grow in place and keep it terminated; the
        // last case grows by 10 bytes. Both buffers start equal, so the whole buffer, padding
        // included, must match afterwards.
        std::string mine = c.text + std::string(64, '\0');
        std::string core = mine;
        EXPECT_EQ(Server::Util::replace(&mine[0], c.from, c.to), replace(&core[0], c.from, c.to))
            << c.text.size();
        EXPECT_EQ(mine, core) << c.text.size();
    }
}

}  // namespace
