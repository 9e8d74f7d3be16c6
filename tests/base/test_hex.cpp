// The hexadecimal helper: digits of either case, encoding in both cases, bounded encoding and
// decoding that stops at a character that is no digit.
#include <gtest/gtest.h>

#include <string>

#include "base/Hex.h"

namespace {

const unsigned char kBytes[] = {0x00, 0x09, 0x0a, 0x7f, 0x80, 0xab, 0xf0, 0xff};
const std::string kLower = "00090a7f80abf0ff";
const std::string kUpper = "00090A7F80ABF0FF";

TEST(Hex, DigitValues) {
    const struct {
        char c;
        int value;
    } cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15}, {'g', -1},
                 {'G', -1}, {'/', -1}, {':', -1}, {'`', -1}, {'@', -1}, {' ', -1}, {'\0', -1}};
    for (const auto& c : cases) EXPECT_EQ(Hex::digitValue(c.c), c.value) << c.c;
    EXPECT_TRUE(Hex::isHexText("09afAF", 6));
    EXPECT_TRUE(Hex::isHexText("0g", 1));  // only the first len characters count
    EXPECT_FALSE(Hex::isHexText("0g", 2));
}

TEST(Hex, EncodeInBothCasesAndDecodeEither) {
    char out[2 * sizeof kBytes + 1] = {};
    Hex::encode(kBytes, sizeof kBytes, out);
    EXPECT_EQ(std::string(out), kLower);
    Hex::encode(kBytes, sizeof kBytes, out, true);
    EXPECT_EQ(std::string(out), kUpper);
    std::string text = "unchanged";
    Hex::encode(kBytes, sizeof kBytes, text);
    EXPECT_EQ(text, kLower);
    Hex::encode(kBytes, 0, text);
    EXPECT_EQ(text, "");

    for (const std::string& hex : {kLower, kUpper}) {
        unsigned char back[sizeof kBytes] = {};
        ASSERT_TRUE(Hex::decode(hex.c_str(), sizeof back, back)) << hex;
        EXPECT_EQ(std::string(back, back + sizeof back),
                  std::string(kBytes, kBytes + sizeof kBytes));
    }
}

TEST(Hex, DecodeRefusesAnyCharacterThatIsNoDigit) {
    for (const char* hex : {"0g", "g0", "0 ", " 0", "0", "-1", "0x"}) {
        unsigned char out[1] = {};
        EXPECT_FALSE(Hex::decode(hex, 1, out)) << hex;
    }
    unsigned char untouched = 0x5a;
    EXPECT_TRUE(Hex::decode("zz", 0, &untouched));  // nothing to read
    EXPECT_EQ(untouched, 0x5a);
}

// The decoder of the message ciphers and the client libraries writes the bytes before a bad
// character and leaves the text's digits in lower case.
TEST(Hex, DecodeLoweringRewritesTheTextInPlace) {
    const struct {
        std::string hex;
        bool ok;
        std::string bytes;  // written before the end or the bad character
        std::string after;  // the text afterwards
    } cases[] = {
        {"0A7fFF", true, "\x0a\x7f\xff", "0a7fff"},
        {"", true, "", ""},
        {"ABc", false, "\xab", "abc"},  // the terminator is no second digit
        {"AbG0", false, "\xab", "abG0"},
        {"A", false, "", "a"},
    };
    for (const auto& c : cases) {
        std::string hex = c.hex;
        char out[8] = {};
        EXPECT_EQ(Hex::decodeLowering(&hex[0], out), c.ok) << c.hex;
        EXPECT_EQ(std::string(out, c.bytes.size()), c.bytes) << c.hex;
        EXPECT_EQ(hex, c.after) << c.hex;
    }
}

// The room counts the terminator; only whole bytes are written.
TEST(Hex, EncodeBoundedKeepsWholeBytesWithinTheRoom) {
    const std::string text = "\x01\xab\xff";
    const struct {
        std::size_t room;
        std::string out;
    } cases[] = {{1, ""},     {2, ""},       {3, "01"},     {4, "01"},
                 {5, "01ab"}, {7, "01abff"}, {40, "01abff"}};
    for (const auto& c : cases) {
        std::string buffer(c.room + 1, '#');  // one guard byte past the room
        EXPECT_EQ(Hex::encodeBounded(text.data(), text.size(), &buffer[0], c.room), c.out.size())
            << c.room;
        EXPECT_EQ(std::string(buffer.c_str()), c.out) << c.room;
        EXPECT_EQ(buffer[c.room], '#') << c.room;
    }
    EXPECT_EQ(Hex::encodeBounded(text.data(), text.size(), nullptr, 0), 0u);
    char upper[8];
    EXPECT_EQ(Hex::encodeBounded(text.data(), text.size(), upper, sizeof upper, true), 6u);
    EXPECT_STREQ(upper, "01ABFF");
}

}  // namespace
