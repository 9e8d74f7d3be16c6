// CB2 frames of Castles terminals: the request frames byte for byte with their check bytes, the
// operation names, and the reading of tag values out of an answer's hexadecimal text (length
// forms, tags found inside earlier values, values cut short).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/Hex.h"
#include "kelsid/castles/CastlesCb2.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/TerminalOperations.h"
#include "support/recording_logger.h"

namespace {

using namespace CastlesCb2;

// Room of the frame texts below; the longest expected frame, the 44 characters of a payment, fits
// in it, while one case further down gives a room of only 16.
constexpr std::size_t kFrameRoom = 128;

// Decodes the frame's hexadecimal text into at most 64 bytes, runs the Castles check over them and
// gives back that check byte as two hexadecimal characters, so it can be compared with the
// expected text of each case.
std::string checkByteOf(const std::string& frameHex) {
    unsigned char bytes[64] = {0};
    const std::size_t n = frameHex.size() / 2;
    EXPECT_TRUE(Hex::decode(frameHex.c_str(), n, bytes));
    const unsigned char lrc = calculateLRC_Castles(bytes, n);
    char text[3];
    Hex::encode(&lrc, 1, text, true);
    return std::string(text, 2);
}

TEST(CastlesCb2, RequestFramesByteForByteWithTheirCheckBytes) {
    const struct {
        const char* name;
        int op;
        long amount;
        const char* frame;
        const char* lrc;
    } cases[] = {
        {"readiness", READINESS, 0, "010012DFFF6F083030303030303030", "18"},
        {"totals", TerminalOp::TOTALI, 0, "050005DFFF7A0104", "99"},
        {"closing", TerminalOp::CHIUSURA, 0, "050005DFFF7A0106", "97"},
        {"reversal", TerminalOp::STORNO, 0, "050005DFFF7A0108", "95"},
        {"payment of 1250", TerminalOp::PAGAMENTO, 1250,
         "050019DFFF7A0107DFFF6901FF9F0206000000001250", "32"},
        {"payment of twelve digits", TerminalOp::PAGAMENTO, 999999999999L,
         "050019DFFF7A0107DFFF6901FF9F0206999999999999", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char frame[kFrameRoom] = {0};
        char length[8] = {0};
        // The builder returns the count of characters it wrote and also writes that count as
        // decimal text into length: the totals frame has 16 characters and gives "16".
        const int chars =
            BuildMessageCB2_Castles(c.op, c.amount, frame, sizeof frame, length, sizeof length);
        EXPECT_EQ(std::string(frame), c.frame);
        EXPECT_EQ(chars, static_cast<int>(std::string(c.frame).size()));
        EXPECT_EQ(std::string(length), std::to_string(chars));
        // The twelve-digit payment lists no check byte, so only its frame and its lengths are
        // checked.
        if (c.lrc != nullptr) {
            EXPECT_EQ(checkByteOf(frame), c.lrc);
        }
    }
}

TEST(CastlesCb2, NoFrameForOtherOperationsAmountsOutOfRangeOrNoRoom) {
    const struct {
        const char* name;
        int op;
        long amount;
        std::size_t room;
    } cases[] = {
        {"confirmation", TerminalOp::CONFERMA, 0, kFrameRoom},
        {"negative amount", TerminalOp::PAGAMENTO, -1, kFrameRoom},
        {"thirteen digits", TerminalOp::PAGAMENTO, 1000000000000L, kFrameRoom},
        {"no room for the whole frame", TerminalOp::TOTALI, 0, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char frame[kFrameRoom] = {0};
        char length[8] = "x";
        // Every refused case returns 0 and leaves both texts as they were: the frame stays empty
        // and the length keeps its "x". A room of 16 is refused although the totals frame has 16
        // characters.
        EXPECT_EQ(BuildMessageCB2_Castles(c.op, c.amount, frame, c.room, length, sizeof length), 0);
        EXPECT_EQ(std::string(frame), "");
        EXPECT_EQ(std::string(length), "x");
    }
    // A frame is appended after what the text held.
    char frame[kFrameRoom] = "AB";
    char length[8] = {0};
    // The returned 16 counts only the characters added, not the two of "AB" already there.
    EXPECT_EQ(
        BuildMessageCB2_Castles(TerminalOp::TOTALI, 0, frame, sizeof frame, length, sizeof length),
        16);
    EXPECT_EQ(std::string(frame), "AB050005DFFF7A0104");
}

TEST(CastlesCb2, CheckByteMakesTheFrameAddUpToZero) {
    const unsigned char none[1] = {0};
    // With no bytes at all the check byte is 0.
    EXPECT_EQ(calculateLRC_Castles(none, 0), 0x00);
    const unsigned char bytes[] = {0xFF, 0x01, 0x80};
    // 0xFF + 0x01 + 0x80 is 0x180, whose low byte is 0x80; adding the check 0x80 gives 0x200, zero
    // modulo 256.
    EXPECT_EQ(calculateLRC_Castles(bytes, 3), 0x80);
}

TEST(CastlesCb2, OperationNames) {
    EXPECT_STREQ(getMessageName(TerminalOp::CHIUSURA), "CHIUSURA");
    EXPECT_STREQ(getMessageName(TerminalOp::PAGAMENTO), "PAGAMENTO");
    EXPECT_STREQ(getMessageName(TerminalOp::STORNO), "STORNO");
    EXPECT_STREQ(getMessageName(TerminalOp::TOTALI), "TOTALI");
    // An operation code without a name of its own gives "UNKNOWN".
    EXPECT_STREQ(getMessageName(6), "UNKNOWN");
}

class CastlesTags : public ::testing::Test {
  protected:
    // The pinpad log goes to the recording logger so that the tests can look for the warnings the
    // tag reader writes; TearDown takes it away again.
    void SetUp() override { Log::Pinpad::replace(log); }
    void TearDown() override { Log::Pinpad::replace(nullptr); }

    // Checks the returned flag (1 found, 0 not) and returns the value text, empty when nothing was
    // written into it.
    std::string valueOf(const std::string& answer, const char* tag, int expected = 1) {
        char value[1024] = {0};
        EXPECT_EQ(getValueOfTag(answer.c_str(), tag, value, sizeof value), expected) << tag;
        return value;
    }

    std::shared_ptr<testsupport::RecordingLogger> log =
        std::make_shared<testsupport::RecordingLogger>();
};

TEST_F(CastlesTags, LengthFormsGiveTheirValues) {
    const std::string v42(84, 'a');
    const std::string v256(512, 'b');
    const struct {
        const char* name;
        std::string answer;
        const char* tag;
        std::string value;
        std::string tagAndLength;
        std::string lengthHex;
    } cases[] = {
        {"one length byte", "050009dfff790100", "DFFF79", "00", "dfff7901", "01"},
        {"81 2A: 42 bytes", "9f1c812a" + v42 + "ff", "9f1c", v42, "9f1c812a", "2a"},
        {"82 01 00: 256 bytes",
         "df3882"
         "0100" +
             v256 + "ff",
         "DF38", v256, "df38820100", "0100"},
        {"empty value", "5a00dfff7901", "5A", "", "5a00", "00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tag is given in capitals while the answer is in lower case; 81 is followed by one
        // length byte (0x2A, 42 bytes, 84 characters), 82 by two (0x0100, 256 bytes, 512
        // characters).
        EXPECT_EQ(valueOf(c.answer, c.tag), c.value);
        char lengthHex[8] = {0};
        char tagAndLength[32] = {0};
        std::string lowered(c.tag);
        for (char& ch : lowered) ch = static_cast<char>(std::tolower(ch));
        // This reader is handed the tag already lowered; it returns the tag with its length as
        // they stand in the answer, and the length bytes alone.
        EXPECT_EQ(GetTagLenFromString(c.answer.c_str(), lowered.c_str(), lengthHex,
                                      sizeof lengthHex, tagAndLength, sizeof tagAndLength),
                  1);
        EXPECT_EQ(std::string(lengthHex), c.lengthHex);
        EXPECT_EQ(std::string(tagAndLength), c.tagAndLength);
    }
}

TEST_F(CastlesTags, TheFirstOccurrenceWinsEvenInsideAnEarlierValue) {
    // The value of 9f1c holds the text 5a02: 5A is read there, not at its own item.
    const std::string answer =
        "9f1c04"
        "5a02abcd"
        "5a021234";
    // The search is over the text, not over items: the first place where the tag's characters
    // appear wins.
    EXPECT_EQ(valueOf(answer, "5A"), "abcd");
    // Across two bytes: "9a" made of the end of 19 and the start of a0.
    EXPECT_EQ(valueOf("19a02abbcc9a03240312", "9A"), "abbc");
}

TEST_F(CastlesTags, AbsentTagsAndValuesCutShortAreNotRead) {
    const struct {
        const char* name;
        std::string answer;
        const char* tag;
        const char* line;
    } cases[] = {
        {"absent", "dfff790100", "DFFF7F", "getValueOfTag: Tag  dfff7f is not present "},
        {"value shorter than its length", "5a0531323334", "5A",
         "getValueOfTag: Error Value of LEN"},
        {"length cut off", "00005a", "5A", "getValueOfTag: Tag  5a is not present "},
        {"81 without its byte", "5a81", "5A", "getValueOfTag: Tag  5a is not present "},
        {"length not hexadecimal", "5azz1234", "5A", "getValueOfTag: Error Value of LEN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        // Each case gives 0, an empty value and the warning of its row; a length cut off or an 81
        // without its byte counts as an absent tag, a value shorter than its length as a length
        // error.
        EXPECT_EQ(valueOf(c.answer, c.tag, 0), "");
        EXPECT_TRUE(log->has('W', c.line)) << log->dump();
    }
}

TEST_F(CastlesTags, ValuesAreCutToTheirRoom) {
    char value[5] = {0};
    // The value has four bytes, eight characters, but a room of five keeps four characters and the
    // terminator: "3132".
    EXPECT_EQ(getValueOfTag("5a0431323334", "5a", value, sizeof value), 1);
    EXPECT_EQ(std::string(value), "3132");
    char appended[16] = "ab";
    // The eight characters after "5a04" are appended after the "ab" already in the text.
    EXPECT_EQ(GetTagLenValueFromString("5a0431323334", "5a04", appended, sizeof appended, 8), 1);
    EXPECT_EQ(std::string(appended), "ab31323334");
}

TEST_F(CastlesTags, ApprovalCodeIsTheTwelveCharactersAfterItsPattern) {
    char value[16] = {0};
    // The pattern 8906 is found at the third character; the twelve characters after it are
    // "413142324333".
    EXPECT_EQ(getValueOfTag_AuthCode("01890641314232433300", "8906", value, sizeof value), 1);
    EXPECT_EQ(std::string(value), "413142324333");
    char missing[16] = {0};
    // Only four characters follow the pattern: nothing is written, 0 comes back and an error is
    // logged.
    EXPECT_EQ(getValueOfTag_AuthCode("89064131", "8906", missing, sizeof missing), 0);
    EXPECT_EQ(std::string(missing), "");
    EXPECT_TRUE(log->has('E', "getValueOfTag_AuthCode: Error Value of LEN"));
}

}  // namespace
