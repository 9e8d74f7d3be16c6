// Notification frames of the SSA link byte for byte, the terminal identifier and the cipher of
// bodies and answers, checked against the simulator's own DES and check value.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hostlink/SsaServer.h"
#include "sim/ssa_host_sim.h"

namespace {

using Server::Ssa;
using sim::SsaHostSim;
namespace L = Server::SsaLimits;

const std::string RUPP = "X000000000002024";
const std::string CIPHERED = "PEL-!-ZQLV.LIBR";
const std::string RECEIPT = "PEL-!-ZQLV.LIBR2";

std::string rupp(const char* digits) {
    char out[40] = {0};
    Ssa::CreateRUPP(digits, out);
    return out;
}

struct Framed {
    bool ok = false;
    std::string frame;
    std::string work;  // the work copy after framing
};

Framed frameOf(const std::string& record, const std::string& id = RUPP) {
    Ssa ssa(1, "127.0.0.1", "2024", nullptr);
    std::vector<char> work(L::kRecordBuffer, 0), frame(L::kFrameBuffer, 0);
    std::memcpy(work.data(), record.data(), record.size());
    std::string type = record.substr(0, record.find(';'));
    std::vector<char> typeBuf(type.begin(), type.end());
    typeBuf.push_back('\0');
    std::vector<char> id0(id.begin(), id.end());
    id0.push_back('\0');
    int len = 0;
    Framed f;
    f.ok = ssa.buildRequestFrame(work.data(), typeBuf.data(), id0.data(), frame.data(), &len);
    if (f.ok) f.frame.assign(frame.data(), static_cast<std::size_t>(len));
    f.work = work.data();
    return f;
}

std::string checkDigits(const std::string& bytes) {
    char d[4];
    std::snprintf(d, sizeof d, "%02d", SsaHostSim::mac(bytes));
    return d;
}

TEST(SsaRupp, CreateRUPPCases) {
    EXPECT_EQ(rupp("2024"), "X000000000002024");
    EXPECT_EQ(rupp("123456789012345"), "X123456789012345");
    EXPECT_EQ(rupp("1234567890123456"), "X1234567890123456");  // 17: refused by the sender
    EXPECT_EQ(rupp(""), "X000000000000000");
    EXPECT_EQ(rupp("9999"), "X000000000009999");
    char appended[40] = "SSA;";
    EXPECT_EQ(Ssa::CreateRUPP("9999", appended), 1);
    EXPECT_STREQ(appended, "SSA;X000000000009999");
}

// Enciphered records: 38-byte clear head, "%04i" length, DES body, check digits in clear.
TEST(SsaFrame, EncipheredBodiesOf16And17Bytes) {
    struct Case {
        std::string body;
        std::size_t size;
        const char* length;
    };
    for (const Case& c :
         {Case{"0123456789ABCDE;", 56, "0056"}, Case{"0123456789ABCDEF;", 64, "0064"}}) {
        std::string record = CIPHERED + ";" + RUPP + ";***;" + c.body;
        Framed f = frameOf(record);
        ASSERT_TRUE(f.ok) << c.body;
        ASSERT_EQ(f.frame.size(), c.size);
        EXPECT_EQ(f.frame.substr(0, 38), CIPHERED + ";" + RUPP + ";" + c.length + ";");
        std::string cipher = f.frame.substr(38, c.size - 40);
        EXPECT_EQ(cipher, SsaHostSim::encipher(RUPP, c.body));
        EXPECT_EQ(f.frame.substr(c.size - 2), checkDigits(f.frame.substr(0, c.size - 2)));
        // The work copy is what the store keeps: ";****;" in its head.
        EXPECT_EQ(f.work, CIPHERED + ";" + RUPP + ";****;" + c.body);
        // Framed again it gives the same frame.
        EXPECT_EQ(frameOf(f.work).frame, f.frame);
    }
}

// Cipher bytes that read "****" are cipher, not a length placeholder.
TEST(SsaFrame, CipherBytesThatReadAsStarsStayUntouched) {
    // A body block chosen so that its cipher begins with "****".
    std::string body = SsaHostSim::decipher(RUPP, std::string("****ABCD"));
    ASSERT_EQ(body.find('\0'), std::string::npos) << "pick another cipher block";
    std::string record = CIPHERED + ";" + RUPP + ";***;" + body;
    Framed f = frameOf(record);
    ASSERT_TRUE(f.ok);
    ASSERT_EQ(f.frame.size(), 48u);
    EXPECT_EQ(f.frame.substr(33, 4), "0048");
    EXPECT_EQ(f.frame.substr(38, 8), "****ABCD");
    EXPECT_EQ(f.frame.substr(46), checkDigits(f.frame.substr(0, 46)));
}

// Only the head's "***" widens: a data field "***" is enciphered as stored, in the frame and in
// the work copy the store keeps.
TEST(SsaFrame, AnEncipheredRecordsDataFieldOfStarsIsEncipheredAsStored) {
    for (const std::string& body : {std::string("A;***;B;"), std::string("***;****;***;")}) {
        const std::string record = CIPHERED + ";" + RUPP + ";***;" + body;
        Framed f = frameOf(record);
        ASSERT_TRUE(f.ok) << body;
        EXPECT_EQ(f.work, CIPHERED + ";" + RUPP + ";****;" + body);
        const std::string cipher = f.frame.substr(38, f.frame.size() - 40);
        EXPECT_EQ(cipher, SsaHostSim::encipher(RUPP, body)) << body;
    }
}

TEST(SsaFrame, EncipheredRecordThatCannotBeEnciphered) {
    EXPECT_FALSE(frameOf(CIPHERED + ";" + RUPP + ";***;").ok);  // nothing after the head
    EXPECT_FALSE(frameOf(CIPHERED + ";X0001;***;BODY;", "X0001").ok);
    EXPECT_FALSE(frameOf(CIPHERED + ";" + RUPP + ";***;BODY;", RUPP + "7").ok);
}

// Clear records: the length replaces "&&&", one more digit from 998 characters on.
TEST(SsaFrame, ClearRecordLengths) {
    struct Case {
        std::size_t n;
        const char* length;
        std::size_t size;
    };
    for (const Case& c : {Case{500, "502", 502}, Case{997, "999", 999}, Case{998, "1001", 1001},
                          Case{1500, "1503", 1503}, Case{4999, "5002", 5002}}) {
        std::string head = RECEIPT + ";" + RUPP + ";&&&;";
        std::string record = head + std::string(c.n - head.size() - 1, 'r') + "Z";
        ASSERT_EQ(record.size(), c.n);
        Framed f = frameOf(record);
        ASSERT_TRUE(f.ok) << c.n;
        ASSERT_EQ(f.frame.size(), c.size) << c.n;
        std::string expectedText =
            RECEIPT + ";" + RUPP + ";" + c.length + ";" + record.substr(head.size());
        std::size_t textLen = c.size - 2;
        EXPECT_EQ(f.frame.substr(0, textLen), expectedText.substr(0, textLen)) << c.n;
        EXPECT_EQ(f.frame[textLen - 1], 'Z') << "last record character kept, " << c.n;
        EXPECT_EQ(f.frame.substr(textLen), checkDigits(f.frame.substr(0, textLen))) << c.n;
    }
}

TEST(SsaFrame, ClearRecordPlaceholders) {
    std::string pad(200, 'p');
    // No placeholder: only the check digits.
    std::string none = "OTHER;" + RUPP + ";xyz;" + pad;
    Framed f = frameOf(none);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.frame, none + checkDigits(none));
    // The length goes into the head's placeholder only: "&&&" in the data (a receipt line, a
    // field) travels as stored.
    for (const std::string& data :
         {pad + ";&&&;", "RECEIPT &&& X;" + pad + ";", std::string("&&&;&&&&;")}) {
        const std::string record = RECEIPT + ";" + RUPP + ";&&&;" + data;
        f = frameOf(record);
        ASSERT_TRUE(f.ok) << data;
        char length[8];
        std::snprintf(length, sizeof length, "%03zu", record.size() + 2);
        const std::string text = RECEIPT + ";" + RUPP + ";" + length + ";" + data;
        EXPECT_EQ(f.frame, text + checkDigits(text)) << data;
    }
    // A head without the placeholder travels as it is, its data too, over three length digits.
    const std::string noHead = RECEIPT + ";" + RUPP + ";xyz;&&&;" + std::string(1200, 'p');
    f = frameOf(noHead);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.frame, noHead + checkDigits(noHead));
    // A short record keeps three length digits, so the length still tells the frame size.
    std::string shortRecord = RECEIPT + ";" + RUPP + ";&&&;A;";
    f = frameOf(shortRecord);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.frame.size(), shortRecord.size() + 2);
    EXPECT_EQ(f.frame.substr(34, 3), "0" + std::to_string(shortRecord.size() + 2));
}

TEST(SsaCipher, CifraMsgRefusals) {
    Ssa ssa(1, "h", "2024", nullptr);
    char type[] = "PEL-!-ZQLV.LIBR";
    char id[] = "X000000000002024";
    char shortId[] = "X00000000000202";
    std::string record = CIPHERED + ";" + RUPP + ";****;BODY;";
    std::vector<unsigned char> msg(record.begin(), record.end()), out(record.size() + 16, 0xAA);
    msg.push_back(0);
    int outLen = -1;
    EXPECT_EQ(ssa.CifraMsg(type, shortId, msg.data(), 38 + 5, out.data(), &outLen), 0);
    EXPECT_EQ(ssa.CifraMsg(type, id, msg.data(), 38, out.data(), &outLen), 0);
    EXPECT_EQ(outLen, -1);
    ASSERT_EQ(ssa.CifraMsg(type, id, msg.data(), 38 + 5, out.data(), &outLen), 1);
    EXPECT_EQ(outLen, 38 + 8);
    EXPECT_EQ(std::string(out.begin() + 38, out.begin() + 46), SsaHostSim::encipher(RUPP, "BODY;"));
}

TEST(SsaCipher, DeCifraMsgOfAnAnswer) {
    Ssa ssa(1, "h", "2024", nullptr);
    char type[] = "PEL-!-ZQLV.LIBR";
    char id[] = "X000000000002024";
    const std::string body = "OK;00;SIM;RANGHI_CODE;05;ABCDEFGH";  // 33 bytes, 40 of cipher
    std::string answer = SsaHostSim::buildAnswer(CIPHERED, RUPP, body);
    std::vector<unsigned char> frame(answer.begin(), answer.end());
    std::vector<unsigned char> out(L::kAnswerTextBuffer, 0);
    ASSERT_EQ(ssa.DeCifraMsg(type, id, frame.data(), static_cast<int>(frame.size()), out.data()),
              1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data())), answer.substr(0, 37) + body);

    // Head and check digits only: the head alone.
    std::string empty = SsaHostSim::buildAnswer(CIPHERED, RUPP, "");
    ASSERT_EQ(empty.size(), 15u + 24u);
    std::vector<unsigned char> e(empty.begin(), empty.end()), out2(L::kAnswerTextBuffer, 0);
    ASSERT_EQ(ssa.DeCifraMsg(type, id, e.data(), static_cast<int>(e.size()), out2.data()), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out2.data())), empty.substr(0, 37));

    char shortId[] = "X0000";
    EXPECT_EQ(
        ssa.DeCifraMsg(type, shortId, frame.data(), static_cast<int>(frame.size()), out2.data()),
        0);
}

// Whatever length is claimed, the work texts are never overrun.
TEST(SsaCipher, DeCifraMsgBoundsTheReceivedLength) {
    Ssa ssa(1, "h", "2024", nullptr);
    char type[] = "PEL-!-ZQLV.LIBR";
    char id[] = "X000000000002024";
    std::vector<unsigned char> frame(5000, 'A'), out(L::kAnswerTextBuffer, 0);
    EXPECT_EQ(ssa.DeCifraMsg(type, id, frame.data(), 5000, out.data()), 0);
    // The largest body that fits is taken.
    std::string body(L::kAnswerBodyMax - 7, 'b');
    std::string answer = SsaHostSim::buildAnswer(CIPHERED, RUPP, body);
    std::vector<unsigned char> big(answer.begin(), answer.end());
    std::vector<unsigned char> out2(L::kAnswerTextBuffer, 0);
    ASSERT_EQ(ssa.DeCifraMsg(type, id, big.data(), static_cast<int>(big.size()), out2.data()), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out2.data())).substr(37), body);
    // A frame shorter than its head: what arrived, nothing read beyond.
    std::vector<unsigned char> tiny{'P', 'E', 'L'};
    std::vector<unsigned char> out3(L::kAnswerTextBuffer, 0);
    EXPECT_EQ(ssa.DeCifraMsg(type, id, tiny.data(), 3, out3.data()), 1);
    EXPECT_STREQ(reinterpret_cast<char*>(out3.data()), "PEL");
}

TEST(SsaCipher, HexHelpersAndTheMessageCipher) {
    unsigned char bytes[] = {0x00, 0xAB, 0x7f, 0xFF};
    char hex[9];
    std::memset(hex, 'z', sizeof hex);
    EXPECT_EQ(Ssa::char_to_hex(bytes, hex, 4), hex);
    EXPECT_EQ(std::string(hex, 8), "00ab7fff");
    EXPECT_EQ(hex[8], 'z');  // no terminator

    char upper[] = "00AB7FFF";
    unsigned char back[4] = {0};
    Ssa::hex_to_char1(upper, back);
    EXPECT_EQ(std::memcmp(back, bytes, 4), 0);
    EXPECT_STREQ(upper, "00ab7fff");

    char key[] = "0123456789abcdef";
    char plain[] = "NOTIFY;1;";
    char out[64] = {0};
    ASSERT_EQ(Ssa::Crypt_EMV(plain, key, out), 32);
    char clear[64] = {0};
    ASSERT_EQ(Ssa::DeCrypt_EMV(out, key, clear), 1);
    EXPECT_STREQ(clear, "NOTIFY;1;");
    char shortKey[] = "0123";
    EXPECT_EQ(Ssa::Crypt_EMV(plain, 9, shortKey, out), 0);
}

}  // namespace
