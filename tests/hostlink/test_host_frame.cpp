// Host frame: composition, announced length of an answer, check digits and length field.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/Checksum.h"
#include "hostlink/HostFrame.h"

namespace {

// Fills the buffer with 'x' so any character compose leaves unwritten stays visible. Checking the
// returned count against strlen requires compose to terminate the frame and to report its length
// without the terminator. Returning out.c_str() cuts the string at that terminator and drops the
// remaining 'x' padding.
std::string composed(const char* merchant, const char* cipher, std::size_t size = 200) {
    std::string out(size, 'x');
    const std::size_t n = HostFrame::compose(merchant, cipher, &out[0], size);
    EXPECT_EQ(n, std::strlen(out.c_str()));
    return out.c_str();
}

std::string mm(const std::string& text) {
    char out[3];
    // Formats the check value as two zero-padded decimal digits. Because snprintf writes at most 2
    // characters into the 3-byte buffer, a value of 100 or more would be cut to its first two
    // digits.
    std::snprintf(out, sizeof out, "%02d", CalcolaMac(static_cast<int>(text.size()), text.data()));
    return out;
}

}  // namespace

TEST(HostFrameCompose, HeaderLengthAndCheckDigits) {
    const std::string cipher(32, 'a');
    const std::string frame = composed("MERCH01", cipher.c_str());
    // Check digits are computed over the whole head, including the ';' that follows the cipher.
    // The length field is the cipher length plus 4; for this 32-character cipher that is 36,
    // written as the four hexadecimal digits "0024".
    const std::string head = "MERCH01;0024;" + cipher + ";";  // 32 + 4 = 0x24
    EXPECT_EQ(frame, head + mm(head));
    EXPECT_TRUE(HostFrame::checkDigitsMatch(frame.c_str(), frame.size()));
    // The third argument is the merchant length. The frame is 7 + 1 + 4 + 1 + 32 + 1 + 2 = 48
    // characters, which equals 0x24 (36) + 7 + 5. So the field must equal the frame size minus the
    // merchant length minus 5.
    EXPECT_TRUE(HostFrame::lengthFieldMatches("0024", frame.size(), 7));
}

TEST(HostFrameCompose, RefusesWhatDoesNotFit) {
    const std::string cipher(32, 'a');
    // merchant 1 + 5 + 32 + 1 + 1 + 2 = 42 characters and a terminator.
    EXPECT_EQ(HostFrame::compose("M", cipher.c_str(), nullptr, 0), 0u);
    // One byte short, with no room for the terminator.
    char small[42];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(HostFrame::compose("M", cipher.c_str(), small, sizeof small), 0u);
    // On refusal compose still writes a terminator at the start, so the caller sees an empty text
    // rather than the leftover 'x' characters.
    EXPECT_STREQ(small, "");
    // 42 characters plus the terminator: an exact fit succeeds.
    char exact[43];
    EXPECT_EQ(HostFrame::compose("M", cipher.c_str(), exact, sizeof exact), 42u);
    // LLLL holds at most 0xffff.
    const std::string huge(0xffff, 'a');
    // This buffer is large enough for the whole frame, so the refusal can only come from the
    // length field. A 0xffff-character cipher plus 4 no longer fits in four hexadecimal digits.
    std::string out(0x10100, '\0');
    EXPECT_EQ(HostFrame::compose("M", huge.c_str(), &out[0], out.size()), 0u);
}

// announcedTotal reads the four digits after a merchant of the given length (3 here) and its ';'.
// It reports the whole frame size, field + merchant + 5; for example "0010" gives 16 + 3 + 5 = 24.
// Fewer than four digits is incomplete, while a non-hexadecimal digit or text without the header
// shape is invalid.
TEST(HostFrameAnnouncedTotal, HeaderStates) {
    unsigned long total = 0;
    struct Case {
        const char* data;
        HostFrame::HeaderState state;
        unsigned long total;
    } cases[] = {
        {"MER;00", HostFrame::HEADER_INCOMPLETE, 0},
        {"MER;0010", HostFrame::HEADER_OK, 0x10 + 3 + 5},
        {"MER;00aF;", HostFrame::HEADER_OK, 0xaf + 3 + 5},  // either case is read
        {"MER;ffff;", HostFrame::HEADER_OK, 0xffff + 3 + 5},
        {"MER;00 1;", HostFrame::HEADER_INVALID, 0},
        {"03-MSG.NON IDENTIFICATO", HostFrame::HEADER_INVALID, 0},
    };
    for (const auto& c : cases) {
        // Reset on every case so a total left by an earlier case cannot satisfy this one.
        total = 0;
        EXPECT_EQ(HostFrame::announcedTotal(c.data, std::strlen(c.data), 3, &total), c.state)
            << c.data;
        if (c.state == HostFrame::HEADER_OK) {
            EXPECT_EQ(total, c.total) << c.data;
        }
    }
}

TEST(HostFrameChecks, CheckDigitsAndLengthField) {
    const std::string frame = composed("M", "0123456789abcdef");
    std::string bad = frame;
    // Toggling between '0' and '1' always changes the last check digit, whatever its value was.
    bad[bad.size() - 1] = bad[bad.size() - 1] == '0' ? '1' : '0';
    EXPECT_TRUE(HostFrame::checkDigitsMatch(frame.c_str(), frame.size()));
    EXPECT_FALSE(HostFrame::checkDigitsMatch(bad.c_str(), bad.size()));
    // A single character cannot hold two check digits plus any text, so the check fails instead of
    // reading before the text.
    EXPECT_FALSE(HostFrame::checkDigitsMatch("7", 1));

    long expected = 0;
    // The optional last argument receives the field's value. The frame is 1 + 5 + 16 + 3 = 25
    // characters, and 25 - 1 - 5 = 20 = 0x14.
    EXPECT_TRUE(HostFrame::lengthFieldMatches("0014", frame.size(), 1, &expected));
    EXPECT_EQ(expected, 0x14);
    EXPECT_FALSE(HostFrame::lengthFieldMatches("0015", frame.size(), 1));
    // Only lower-case digits pass.
    const std::string longer = composed("M", std::string(0x1a - 4, 'b').c_str());
    EXPECT_TRUE(HostFrame::lengthFieldMatches("001a", longer.size(), 1));
    // Unlike announcedTotal, which reads either case, this check rejects an upper-case digit even
    // when its value is right.
    EXPECT_FALSE(HostFrame::lengthFieldMatches("001A", longer.size(), 1));
    EXPECT_FALSE(HostFrame::lengthFieldMatches("0000", 3, 1));  // shorter than the header
}
