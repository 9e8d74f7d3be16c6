// Base64 decoding: whole and partial groups, where decoding stops, and the output bound.
#include <gtest/gtest.h>

#include <string>

#include "base/Base64.h"

namespace {

std::string decoded(const char* in, std::size_t capacity = 64) {
    std::string out(capacity + 4, '#');
    const std::size_t n = Base64::decode(in, reinterpret_cast<unsigned char*>(&out[0]), capacity);
    EXPECT_EQ(out[n], '\0') << in;
    EXPECT_EQ(out[capacity], '#') << "written past the buffer: " << in;
    return out.substr(0, n);
}

TEST(Base64, DecodesUpToTheFirstCharacterOutsideTheAlphabet) {
    const struct {
        const char* in;
        std::string out;
    } cases[] = {
        {"QUJD", "ABC"},
        {"aHR0cHM6Ly9wYXkuZXhhbXBsZS9xcj9pZD0x", "https://pay.example/qr?id=1"},
        {"QUI=", "AB"},  // padding ends it
        {"QQ==", "A"},
        {"QUJDRA", "ABCD"},  // a last group of two characters
        {"QUJDREU", "ABCDE"},
        {"QUJDR", "ABC"},  // a lone last character gives nothing
        {"QUJD|QUJD", "ABC"},
        {"+/+/", "\xfb\xff\xbf"},
        {"", ""},
        {"!QUJD", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(decoded(c.in), c.out) << c.in;
}

TEST(Base64, StopsWhereTheBytesAndTheirEndNoLongerFit) {
    EXPECT_EQ(decoded("QUJDREVG", 4), "ABC");
    EXPECT_EQ(decoded("QUJDREVG", 1), "");
    unsigned char byte = 'x';
    EXPECT_EQ(Base64::decode("QUJD", &byte, 0), 0u);
    EXPECT_EQ(byte, 'x');
    EXPECT_EQ(Base64::decode(nullptr, &byte, 1), 0u);
    EXPECT_EQ(byte, 0);
}

}  // namespace
