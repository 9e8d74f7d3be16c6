// The PIN pad frame: check bytes, framing by explicit counts, the control frames, the
// last-outcome request and the check of received frames with its leniency for long frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/TerminalFrame.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The buffer is sized for the body plus the frame overhead, then cut to the length build reports,
// so a frame that is not built gives an empty vector.
Bytes frameOf(const std::string& body) {
    Bytes out(body.size() + TerminalFrame::OVERHEAD);
    out.resize(TerminalFrame::build(body.data(), body.size(), out.data(), out.size()));
    return out;
}

Bytes bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

}  // namespace

TEST(TerminalFrame, FramesAreCountedBytesWithTheirCheckByte) {
    // STX 0x02, the 19 body bytes, ETX 0x03 and the check byte: 22 bytes, compared one by one.
    EXPECT_EQ(frameOf(" 12345670P000002000"),
              (Bytes{0x02, 0x20, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x30, 0x50,
                     0x30, 0x30, 0x30, 0x30, 0x30, 0x32, 0x30, 0x30, 0x30, 0x03, 0x3C}));
    // A control frame is two bytes followed by their own check byte, so the check of its first two
    // bytes must equal its third.
    EXPECT_EQ(TerminalFrame::lrc(TerminalFrame::ACK, 2), TerminalFrame::ACK[2]);
    EXPECT_EQ(TerminalFrame::lrc(TerminalFrame::NAK, 2), TerminalFrame::NAK[2]);
    // A body that folds the check byte to 0x00 still has its four bytes.
    const Bytes zero = frameOf(std::string(1, static_cast<char>(0x7F ^ 0x02 ^ 0x03)));
    // A one-byte body gives STX, body, ETX and check byte; a 0x00 check byte must not shorten the
    // frame.
    ASSERT_EQ(zero.size(), 4u);
    EXPECT_EQ(zero[3], 0x00);
    // A frame that does not fit is not built.
    unsigned char small[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    // A two-byte body needs five bytes, so build returns 0, and the 0xAA bytes show it wrote
    // nothing.
    EXPECT_EQ(TerminalFrame::build("ab", 2, small, sizeof small), 0u);
    EXPECT_EQ(small[0], 0xAA);
}

TEST(TerminalFrame, LastOutcomeRequestIs25Bytes) {
    unsigned char out[32];
    // The 22-character body plus STX, ETX and check byte makes 25 bytes, so a 24-byte buffer gives
    // 0.
    ASSERT_EQ(TerminalFrame::lastOutcomeRequest(out, sizeof out), 25u);
    EXPECT_EQ(Bytes(out, out + 25), frameOf("000000000G000000000000"));
    EXPECT_EQ(TerminalFrame::lastOutcomeRequest(out, 24), 0u);
}

TEST(TerminalFrame, ControlFramesAreRecognisedWhole) {
    // Only all three bytes of the same control frame match; two bytes, or NAK against ACK, do not.
    EXPECT_TRUE(TerminalFrame::isControl(TerminalFrame::ACK, 3, TerminalFrame::ACK));
    EXPECT_FALSE(TerminalFrame::isControl(TerminalFrame::ACK, 2, TerminalFrame::ACK));
    EXPECT_FALSE(TerminalFrame::isControl(TerminalFrame::NAK, 3, TerminalFrame::ACK));
}

TEST(TerminalFrame, ReceivedFramesAreCheckedWithLeniencyForLongOnes) {
    using TerminalFrame::Check;
    // A wrong check byte is rejected at 13 bytes but reported as WrongLrcLong at 14, the length
    // where the leniency starts.
    const Bytes good13 = frameOf("0123456789");   // 13 bytes
    const Bytes good14 = frameOf("01234567890");  // 14 bytes
    Bytes bad13 = good13;
    bad13.back() ^= 0x01;
    Bytes bad14 = good14;
    bad14.back() ^= 0x01;
    // The 11-byte body makes a 14-byte frame whose check stops at the inner ETX, so the check byte
    // mismatches and the length makes it WrongLrcLong.
    Bytes etxInside = frameOf(
        "0123\x03"
        "567890");  // the check stops at the first ETX
    Bytes noStx = good14;
    noStx[0] = 'X';
    Bytes cut = good14;
    cut.pop_back();  // ETX is now the last byte
    const struct {
        const char* label;
        Bytes frame;
        Check expected;
    } cases[] = {
        {"valid 13", good13, Check::Valid},
        {"valid 14", good14, Check::Valid},
        {"wrong check byte, 13 bytes", bad13, Check::Rejected},
        {"wrong check byte, 14 bytes", bad14, Check::WrongLrcLong},
        {"ETX inside the body", etxInside, Check::WrongLrcLong},
        {"no STX first", noStx, Check::Rejected},
        {"no ETX before the last byte", cut, Check::Rejected},
        {"no ETX at all",
         bytes("\x02"
               "0123456789ABCDEF"),
         Check::Rejected},
        {"too short", bytes("\x02"), Check::Rejected},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TerminalFrame::check(c.frame.data(), c.frame.size()), c.expected) << c.label;
    }
}

TEST(TerminalFrame, OnlyAFrameOfTheRightShapeHasItsCheckByteCompared) {
    Bytes bad13 = frameOf("0123456789");
    bad13.back() ^= 0x01;
    Bytes noStx = frameOf("01234567890");
    noStx[0] = 'X';
    Bytes cut = frameOf("01234567890");
    cut.pop_back();
    // framed looks only at the shape, so a frame with a wrong check byte still counts as framed.
    EXPECT_TRUE(TerminalFrame::framed(bad13.data(), bad13.size()));
    EXPECT_FALSE(TerminalFrame::framed(noStx.data(), noStx.size()));
    EXPECT_FALSE(TerminalFrame::framed(cut.data(), cut.size()));
    EXPECT_FALSE(TerminalFrame::framed(nullptr, 14));
    // A 0x00 before ETX makes the bytes unframed.
    const Bytes nulBeforeEtx = {0x02, '0', '1', 0x00, '3', '4', 0x03, 'x'};
    EXPECT_FALSE(TerminalFrame::framed(nulBeforeEtx.data(), nulBeforeEtx.size()));
}
