// The requests kelsid sends to the merchant server and the terminal frames of the QR display,
// without a server: the operation codes and descriptions of both builders, the bodies byte for
// byte, the frame's length and check digits, the limits of the cipher and of the buffers, and
// the answer check.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kelsid/driver/Port232.h"
#include "kelsid/setup/KelsidIni.h"
#include "sim/ssa_host_sim.h"

namespace {

using sim::SsaHostSim;

// This sixteen-character identifier goes into the clear header. It is also what the simulator
// deciphers the body with.
const std::string RUPP = "X000000000002024";
// With the 15-character marker, the header is 15 + 1 + 16 + 1 + 3 + 1 = 37 bytes, and the three
// length digits start at offset 33.
const std::string MARKER = Port232::MERCHANT_MARKER;
constexpr std::size_t HEADER = 37;

// len is what the builder returned (0 when it built nothing). frame holds the first len bytes.
// description is what the builder left in the description buffer.
struct Built {
    int len = 0;
    std::string frame;
    std::string description;
};

// The frame's parts: the clear header, the deciphered body (padding removed), the check.
struct Parts {
    std::string header;
    std::string body;
    std::string lengthField;
    std::string check;
};

// The cipher lies between the 37-byte header and the two check characters. Deciphering it and
// cutting at the first NUL drops the padding. For example, a 999-byte frame holds 960 ciphered
// bytes.
Parts partsOf(const std::string& frame) {
    Parts p;
    p.header = frame.substr(0, HEADER);
    p.lengthField = frame.substr(33, 3);
    const std::string cipher = frame.substr(HEADER, frame.size() - HEADER - 2);
    const std::string clear = SsaHostSim::decipher(RUPP, cipher);
    p.body = clear.substr(0, clear.find('\0'));
    p.check = frame.substr(frame.size() - 2);
    return p;
}

// The builder writes a default description back into the caller's buffer, so the buffer is a real
// array of the given capacity.
Built dtp(long amount, int operation, const std::string& id, const std::string& card,
          const std::string& description, const std::string& terminalId, const std::string& payType,
          const std::string& rupp = RUPP,
          std::size_t descriptionCapacity = Port232::DESCRIPTION_SIZE) {
    // Eight '#' bytes past the capacity. Because the description is copied with its NUL, the byte
    // at index capacity stays '#' unless the builder writes past its buffer.
    std::vector<char> text(descriptionCapacity + 8, '#');
    std::memcpy(text.data(), description.c_str(), description.size() + 1);
    // The output is filled with 0xAA, so bytes the builder leaves unwritten cannot pass for a NUL
    // or padding.
    std::vector<unsigned char> out(Port232::MERCHANT_FRAME_SIZE, 0xAA);
    Built b;
    b.len = Port232::BuildMessageDTP(amount, operation, id.c_str(), card.c_str(), text.data(),
                                     descriptionCapacity, terminalId.c_str(), out.data(),
                                     out.size(), MARKER.c_str(), rupp.c_str(), payType.c_str());
    EXPECT_EQ(text[descriptionCapacity], '#') << "description written past its buffer";
    // A zero or negative length gives an empty frame instead of a bad range.
    b.frame.assign(out.begin(), out.begin() + (b.len > 0 ? b.len : 0));
    b.description = text.data();
    return b;
}

Built adv(long amount, int operation, const std::string& reference, const std::string& card,
          const std::string& qrFlag, const std::string& payType, const std::string& freeA,
          const std::string& freeB) {
    // The description buffer starts zeroed, so an empty description reaches the builder as "".
    char text[Port232::DESCRIPTION_SIZE] = {0};
    std::vector<unsigned char> out(Port232::MERCHANT_FRAME_SIZE, 0xAA);
    Built b;
    b.len = Port232::BuildMessageADV(amount, operation, reference.c_str(), card.c_str(), text,
                                     sizeof text, qrFlag.c_str(), RUPP.c_str(), MARKER.c_str(),
                                     out.data(), out.size(), payType.c_str(), freeA.c_str(),
                                     freeB.c_str());
    b.frame.assign(out.begin(), out.begin() + (b.len > 0 ? b.len : 0));
    b.description = text;
    return b;
}

// Every body carries Tmo_PagamentoDTP as its sixth field, which is the "60" expected below.
class MerchantRequests : public ::testing::Test {
  protected:
    void SetUp() override { Tmo_PagamentoDTP = 60; }
};

// The eight fields are amount, id, code, card, description, timeout, terminal id and footer, each
// ended by ';'. An empty description is replaced by the default and written back.
TEST_F(MerchantRequests, TheFidelityBodyIsEightFieldsUnderTheFrameOfTheTerminalIdentifier) {
    const Built b = dtp(1250, Port232::MERCHANT_PAYMENT, "TX1", "CARD9", "", "", "");
    ASSERT_GT(b.len, 0);
    const Parts p = partsOf(b.frame);
    EXPECT_EQ(p.header, MARKER + ";" + RUPP + ";" + p.lengthField + ";");
    EXPECT_EQ(p.body,
              "1250;TX1;DTP;CARD9;Payment with Fidelity Card;60;;Kollumbra Transaction "
              "footer;");
    EXPECT_EQ(b.description, "Payment with Fidelity Card");
    // The length field counts the whole frame, header and check included.
    EXPECT_EQ(std::stoi(p.lengthField), b.len);
    // The ciphered body is padded to whole blocks of eight bytes.
    EXPECT_EQ((b.frame.size() - HEADER - 2) % 8, 0u);
    // The check is the simulator's mac of everything before it, written as two decimal digits.
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02d",
                  SsaHostSim::mac(b.frame.substr(0, b.frame.size() - 2)));
    EXPECT_EQ(p.check, digits);

    // The description filled in by the first call is passed back in. The terminal identifier lands
    // in the seventh field, which was empty for the payment.
    const Built status =
        dtp(1250, Port232::MERCHANT_STATUS, "TX1", "CARD9", b.description, "TERM0001", "");
    EXPECT_EQ(partsOf(status.frame).body,
              "1250;TX1;GST;CARD9;Payment with Fidelity Card;60;"
              "TERM0001;Kollumbra Transaction footer;");
}

// The code comes from the operation, and for -333 from the pay type too: "2" gives SAS and "4"
// gives ADS. A given description is kept for DTP and GST. For the PayType codes it is replaced,
// and CMW appends its text to the description.
TEST_F(MerchantRequests, EachOperationNumberHasItsCodeAndDescription) {
    const struct {
        int operation;
        const char* payType;
        const char* description;
        const char* code;
        const char* sent;
    } cases[] = {
        {0, "", "", "DTP", "Payment with Fidelity Card"},
        {0, "", "Spesa", "DTP", "Spesa"},
        {1, "", "Spesa", "GST", "Spesa"},
        {2, "", "", "SAP", "Payment with Fidelity Card SATISPAY"},
        {-333, "2", "", "SAS", "Storno with Fidelity Card SATISPAY"},
        {-333, "4", "", "ADS", "PayType=4"},
        {-70, "4", "", "GSA", "PayType=4"},
        {4, "", "", "ADP", "PayType=4"},
        {6, "", "", "ADP", "PayType=6"},
        {9, "", "", "ADP", "PayType=9"},
        {5, "", "", "CMW", "Payment with tarvo mobile wallet"},
        {5, "", "Spesa ", "CMW", "Spesa Payment with tarvo mobile wallet"},
    };
    // Amount 7, id T and card C, so only the code and description change from case to case.
    for (const auto& c : cases) {
        const Built b = dtp(7, c.operation, "T", "C", c.description, "", c.payType);
        ASSERT_GT(b.len, 0) << c.operation;
        EXPECT_EQ(partsOf(b.frame).body, std::string("7;T;") + c.code + ";C;" + c.sent +
                                             ";60;;Kollumbra Transaction footer;")
            << c.operation;
        EXPECT_EQ(b.description, c.sent) << c.operation;
    }
}

// The ten fields are amount, reference, code, card, description, timeout, QR flag, a footer with
// its advanced text, and the two free fields.
TEST_F(MerchantRequests, TheAdvancedBodyIsTenFieldsAndHasNoFidelityRows) {
    const Built pay = adv(1250, 2, "", "WALLET", "1", "", "free A", "free B");
    ASSERT_GT(pay.len, 0);
    EXPECT_EQ(partsOf(pay.frame).body,
              "1250;;SAP;WALLET;Payment with Fidelity Card SATISPAY;60;1;Kollumbra Transaction "
              "footer. Advanced payment message;free A;free B;");
    // MERCHANT_RESULT with pay type 7 gives GSA, and its description names the pay type.
    const Built result = adv(1250, Port232::MERCHANT_RESULT, "PAY-77", "", "", "7", "A", "B");
    EXPECT_EQ(partsOf(result.frame).body,
              "1250;PAY-77;GSA;;PayType=7;60;;Kollumbra Transaction "
              "footer. Advanced payment message;A;B;");
    // A payment carries no pay-type text: 0, 1, -333 and -70 are payments of that pay type.
    for (int payType : {0, 1, -333, -70}) {
        // The operation value fills the pay-type text here, because the pay-type argument is
        // empty.
        const Built b = adv(5, payType, "", "W", "0", "", "", "");
        EXPECT_EQ(partsOf(b.frame).body, "5;;ADP;W;PayType=" + std::to_string(payType) +
                                             ";60;0;Kollumbra Transaction footer. Advanced "
                                             "payment message;;;")
            << payType;
    }
}

TEST_F(MerchantRequests, AFrameTheLengthDigitsCannotAnnounceOrAShortIdentifierIsNotBuilt) {
    // A fifteen-character identifier is rejected, and nothing is built.
    EXPECT_EQ(dtp(1, 0, "T", "C", "", "", "", RUPP.substr(0, 15)).len, 0);
    // 37 + 960 + 2 fits the three digits; 37 + 968 + 2 does not.
    const std::string head = "1;T;DTP;";
    const std::string tail = ";D;60;;Kollumbra Transaction footer;";
    // With the fixed head and tail around it, a card this long makes a 960-byte body. That is
    // already a multiple of eight, so 37 + 960 + 2 = 999.
    const std::string fits(960 - head.size() - tail.size(), 'c');
    const Built b = dtp(1, 0, "T", fits, "D", "", "");
    EXPECT_EQ(b.len, 999);
    EXPECT_EQ(partsOf(b.frame).lengthField, "999");
    // Eight more card bytes give a 968-byte body, and 37 + 968 + 2 = 1007 needs four digits, so
    // nothing is built.
    EXPECT_EQ(dtp(1, 0, "T", fits + std::string(8, 'c'), "D", "", "").len, 0);
    // Two free fields of 511 bytes each make the advanced body too long for three digits.
    EXPECT_EQ(adv(1, 4, "", "W", "1", "", std::string(511, 'a'), std::string(511, 'b')).len, 0);
    // A frame under 100 bytes announces its length in three digits all the same.
    const Built small = dtp(1, -333, "", "", "", "", "4");
    ASSERT_GT(small.len, 0);
    EXPECT_LT(small.len, 100);
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03d", small.len);
    EXPECT_EQ(partsOf(small.frame).lengthField, digits);
}

TEST_F(MerchantRequests, ACompletedDescriptionIsCutToItsBuffer) {
    // Capacity 10 keeps nine characters and the NUL, so the default reversal text comes back as
    // "Storno wi".
    const Built b = dtp(1, -333, "", "", "", "", "2", RUPP, 10);
    ASSERT_GT(b.len, 0);
    EXPECT_EQ(b.description, "Storno wi");
}

TEST_F(MerchantRequests, TheAnswerCheckNamesWhatIsWrong) {
    // The answer carries the correct marker, identifier and check, so it is the one case that
    // passes.
    const std::string good = SsaHostSim::buildAnswer(MARKER, RUPP, "DTP$0$S$OK$");
    std::string otherMarker = good;
    // One changed byte of the marker makes the answer fail the marker test, not the check.
    otherMarker[0] = 'Q';
    const struct {
        std::string answer;
        int result;
        const char* error;
    } cases[] = {
        {good, 1, ""},
        {SsaHostSim::buildAnswer(MARKER, RUPP, "DTP$0$S$OK$", true), 0, "CRC ERRATO"},
        {otherMarker, 0, "Merchant server error"},
        {"", 0, "Merchant server error"},
        {MARKER, 0, "CRC ERRATO"},
    };
    for (const auto& c : cases) {
        // The error buffer starts zeroed, so an expected "" also proves that an accepted answer
        // writes no error.
        char error[Port232::MERCHANT_ERROR_SIZE] = {0};
        EXPECT_EQ(Port232::VerifyMsgDTP(c.answer.data(), static_cast<int>(c.answer.size()),
                                        MARKER.c_str(), error, sizeof error),
                  c.result)
            << c.answer;
        EXPECT_STREQ(error, c.error) << c.answer;
    }
}

// Both frames are STX, a fixed prefix, the command letters, the data, ETX and one check byte. The
// result frame puts the three-digit length of "outcome|text" before it, as in 009 for "OK|PAGATO".
TEST(QrDisplayFrames, TheQrCodeAndTheResultAreFramedForTheTerminal) {
    unsigned char frame[Port232::QR_FRAME_SIZE];
    int len = Port232::BuildShowQrCodeMessagePos("ABC", frame, sizeof frame);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(frame), static_cast<std::size_t>(len)),
              "\x02"
              "999999990BQABC\x03\x1D");
    len = Port232::BuildShowQrCodeResultPos("OK", "PAGATO", frame, sizeof frame);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(frame), static_cast<std::size_t>(len)),
              "\x02"
              "999999990BE009OK|PAGATO\x03\x04");
    // The longest QR data fits the frame; a longer one, or a small buffer, gives no frame.
    EXPECT_EQ(
        Port232::BuildShowQrCodeMessagePos(std::string(999, 'q').c_str(), frame, sizeof frame),
        1013);
    // 999 bytes of data plus 14 bytes of framing give 1013, which fits. 1020 bytes do not fit, and
    // neither does any data in a 10-byte buffer, so both give 0.
    EXPECT_EQ(
        Port232::BuildShowQrCodeMessagePos(std::string(1020, 'q').c_str(), frame, sizeof frame), 0);
    EXPECT_EQ(Port232::BuildShowQrCodeMessagePos("ABC", frame, 10), 0);
}

}  // namespace
