// The worker's side of kelsid's hand-off data: the frame taken and cleared in one go, replies
// appended after it within the buffer, the transaction data moved out once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelsid/front/TerminalHandOff.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

TEST(TerminalHandOffWorkerSide, ATakenFrameLeavesNothingBehind) {
    const Bytes frame = bytesOf(
        "\x02"
        "12345678P\x03"
        "A");
    ASSERT_TRUE(setOutFrame(frame.data(), frame.size()));
    Bytes out(RS232_OUT_SIZE);
    ASSERT_EQ(takeOutFrame(out.data(), out.size()), frame.size());
    out.resize(frame.size());
    EXPECT_EQ(out, frame);
    EXPECT_EQ(outFrameLength(), 0u);
    EXPECT_EQ(len_RS232_OutBuff, 0);
    EXPECT_EQ(takeOutFrame(out.data(), out.size()), 0u);
}

TEST(TerminalHandOffWorkerSide, AFrameTooLongForTheTakerIsClearedAndNotTaken) {
    const Bytes frame = bytesOf("ABCDEFGH");
    ASSERT_TRUE(setOutFrame(frame.data(), frame.size()));
    unsigned char small[4] = {0};
    EXPECT_EQ(takeOutFrame(small, sizeof small), 0u);
    EXPECT_EQ(outFrameLength(), 0u);
}

TEST(TerminalHandOffWorkerSide, RepliesFollowTheFrameWithinTheBuffer) {
    const Bytes ack = {0x06, 0x03, 0x7A};
    const Bytes reply = bytesOf("REPLY");
    ASSERT_TRUE(setOutFrame(ack.data(), ack.size()));
    ASSERT_TRUE(appendOutFrame(reply.data(), reply.size()));
    EXPECT_EQ(outFrameLength(), ack.size() + reply.size());
    // What would pass the end of the buffer is refused whole.
    const Bytes big(RS232_OUT_SIZE - ack.size() - reply.size() + 1, 'x');
    EXPECT_FALSE(appendOutFrame(big.data(), big.size()));
    EXPECT_EQ(outFrameLength(), ack.size() + reply.size());
    Bytes out(RS232_OUT_SIZE);
    out.resize(takeOutFrame(out.data(), out.size()));
    EXPECT_EQ(out, bytesOf(std::string("\x06\x03\x7A") + "REPLY"));
    // Exactly to the end fits.
    const Bytes full(RS232_OUT_SIZE, 'y');
    EXPECT_TRUE(appendOutFrame(full.data(), full.size()));
    EXPECT_EQ(outFrameLength(), RS232_OUT_SIZE);
    clearOutFrame();
}

TEST(TerminalHandOffWorkerSide, TransactionDataIsMovedOutOnce) {
    setTransIndentSsa("DATI-TRANSAZIONE");
    char out[TRANSACTION_DATA_SIZE] = {0};
    EXPECT_EQ(takeTransIndentSsa(out, sizeof out), 16u);
    EXPECT_STREQ(out, "DATI-TRANSAZIONE");
    EXPECT_EQ(takeTransIndentSsa(out, sizeof out), 0u);
    EXPECT_STREQ(out, "");
    // A smaller taker gets it cut; the store is emptied all the same.
    setTransIndentSsa("ABCDEFGH");
    char small[4] = {0};
    EXPECT_EQ(takeTransIndentSsa(small, sizeof small), 3u);
    EXPECT_STREQ(small, "ABC");
    EXPECT_EQ(takeTransIndentSsa(out, sizeof out), 0u);
}

}  // namespace
