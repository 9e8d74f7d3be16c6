// The SSA frames of the terminal driver's own link without a host: body cipher and its limits,
// deciphering under the message key and the BMP answer key within the output buffer, the end of
// a frame, the hexadecimal helpers and the terminal identifier.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypto/KeyMaterial.h"
#include "kelsid/driver/Port232.h"
#include "sim/ssa_host_sim.h"

namespace {

using Bytes = std::vector<unsigned char>;
using sim::SsaHostSim;

// "X" and the version digits "2024" padded to 15, as CreateRUPP builds it below.
const std::string RUPP = "X000000000002024";
// A type of 15 characters makes the header 37 bytes: type, ";", 16-character identifier, ";" and
// "***;".
const std::string PAYMENT = "PEL-!-ZQLV.LIBR";
const std::string UPLOAD = "UPL";

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::string textOf(const Bytes& bytes, std::size_t n) {
    return std::string(bytes.begin(), bytes.begin() + static_cast<long>(n));
}

// A plain frame: the header with the length placeholder, then body.
std::string plainFrame(const std::string& type, const std::string& body) {
    // The header is the type plus 22 bytes, 25 for "UPL"; "***" is the length field that
    // finishFrame fills in.
    return type + ";" + RUPP + ";***;" + body;
}

// outLen stays -1 unless CifraMsg writes it, which the refusal checks rely on.
struct Enciphered {
    int rc = -1;
    int outLen = -1;
    Bytes out;
};

Enciphered encipher(const std::string& type, const std::string& id, const std::string& frame,
                    std::size_t capacity) {
    Enciphered e;
    Bytes plain = bytesOf(frame);
    // The frame is passed with a NUL after it, but its length excludes the NUL.
    plain.push_back(0);
    // 0xAA marks bytes CifraMsg never wrote, both past the cipher and on a refused call.
    e.out.assign(capacity, 0xAA);
    e.rc = Port232::CifraMsg(type.c_str(), id.c_str(), plain.data(), static_cast<int>(frame.size()),
                             e.out.data(), e.out.size(), &e.outLen);
    return e;
}

// Bodies are padded to a multiple of 8: 17 becomes 24 and 1 becomes 8, while 8 and 16 stay; outLen
// is the 25-byte clear header plus that cipher length.
TEST(Port232HostCipher, BodiesArePaddedToWholeBlocks) {
    const struct {
        std::size_t body;
        int cipher;
    } cases[] = {{16, 16}, {17, 24}, {1, 8}, {8, 8}};
    for (const auto& c : cases) {
        const std::string body(c.body, 'b');
        const std::string frame = plainFrame(UPLOAD, body);
        const Enciphered e = encipher(UPLOAD, RUPP, frame, 200);
        ASSERT_EQ(e.rc, 1) << c.body;
        EXPECT_EQ(e.outLen, 25 + c.cipher) << c.body;
        // The header goes out unenciphered.
        EXPECT_EQ(textOf(e.out, 25), frame.substr(0, 25));
        EXPECT_EQ(std::string(e.out.begin() + 25, e.out.begin() + e.outLen),
                  SsaHostSim::encipher(RUPP, body))
            << c.body;
        // Nothing, not even a NUL, is written after the cipher.
        EXPECT_EQ(e.out[static_cast<std::size_t>(e.outLen)], 0xAA) << "written past the cipher";
    }
}

// A payment request: the 37-byte header, a clear body of 70 bytes padded to 72, the length
// field 111 and the check digits of the 109 bytes before them.
TEST(Port232HostCipher, PaymentRequestIsEncipheredAndFinished) {
    // 37 + 70 = 107 bytes; the body pads to 72, so CifraMsg yields 109 and finishFrame adds two
    // check digits for 111.
    const std::string body(70, 'p');
    const std::string frame = plainFrame(PAYMENT, body);
    ASSERT_EQ(frame.size(), 37u + 70u);
    Enciphered e = encipher(PAYMENT, RUPP, frame, 120);
    ASSERT_EQ(e.rc, 1);
    ASSERT_EQ(e.outLen, 109);
    const int total = Port232::finishFrame(PAYMENT.c_str(), e.out.data(), e.outLen, e.out.size());
    ASSERT_EQ(total, 111);
    const std::string sent = textOf(e.out, 111);
    EXPECT_EQ(sent.substr(0, 37), PAYMENT + ";" + RUPP + ";111;");
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02d", SsaHostSim::mac(sent.substr(0, 109)));
    EXPECT_EQ(sent.substr(109), digits);
    // finishFrame ends the frame with a NUL after the check digits, inside the 120-byte buffer.
    EXPECT_EQ(e.out[111], 0);
    // The deciphered body ends in its two padding bytes, both zero.
    EXPECT_EQ(SsaHostSim::decipher(RUPP, sent.substr(37, 72)), body + std::string(2, '\0'));
}

TEST(Port232HostCipher, CifraMsgRefusals) {
    // Type of 7 characters: header 29, a frame of 29 + 8k + 2 bytes; 121 blocks make 999.
    const std::string type = "ABCDEFG";
    // 999 bytes is the largest frame accepted: a 968-byte body needs no padding and its 997-byte
    // output fits exactly; 969 bytes pad to 976, a 1007-byte frame refused at any capacity.
    // "BODY;" pads to 8, so 25 + 7 bytes of output is one short.
    const struct {
        const char* name;
        std::string id;
        std::string frame;
        std::size_t capacity;
        int rc;
    } cases[] = {
        {"identifier of 15 characters", RUPP.substr(0, 15), plainFrame(UPLOAD, "BODY;"), 100, 0},
        {"empty body", RUPP, plainFrame(type, ""), 100, 0},
        {"frame of 999 bytes", RUPP, plainFrame(type, std::string(968, 'x')), 997, 1},
        {"frame that would reach 1007 bytes", RUPP, plainFrame(type, std::string(969, 'x')), 2000,
         0},
        {"output buffer one byte short", RUPP, plainFrame(UPLOAD, "BODY;"), 25 + 7, 0},
    };
    for (const auto& c : cases) {
        // Frames starting "UPL" are enciphered as UPLOAD, the rest as the 7-character type.
        const std::string& t = c.frame.compare(0, 3, UPLOAD) == 0 ? UPLOAD : type;
        const Enciphered e = encipher(t, c.id, c.frame, c.capacity);
        EXPECT_EQ(e.rc, c.rc) << c.name;
        // A refusal leaves outLen at -1 and every output byte at 0xAA.
        if (c.rc == 0) {
            EXPECT_EQ(e.outLen, -1) << c.name;
            EXPECT_EQ(e.out, Bytes(c.capacity, 0xAA)) << c.name;
        }
    }
}

struct Deciphered {
    int rc = -1;
    Bytes out;
};

Deciphered decipher(bool bmp, const std::string& type, const std::string& id,
                    const std::string& answer, std::size_t capacity) {
    Deciphered d;
    const Bytes raw = bytesOf(answer);
    d.out.assign(capacity, 0xAA);
    // Both functions share a signature, so one pointer picks the key.
    const auto op = bmp ? &Port232::DeCifraMsgBMP : &Port232::DeCifraMsg;
    d.rc = op(type.c_str(), id.c_str(), raw.data(), static_cast<int>(raw.size()), d.out.data(),
              d.out.size());
    return d;
}

TEST(Port232HostCipher, AnswersDecipherUnderTheirKeys) {
    const std::string body = "OK;00;SIM;RANGHI_CODE;05;";
    const std::string linked = SsaHostSim::buildAnswer(UPLOAD, RUPP, body);
    const std::string bmp =
        SsaHostSim::buildAnswerUnderKey(UPLOAD, RUPP, body, KeyMaterial::BMP_ANSWER_KEY_HEX);
    const std::string header = linked.substr(0, 25);
    // exact carries no body: with capacity 26 it deciphers to the 25-byte header and a NUL, and
    // one byte less is refused.
    const std::string exact = header + "42";  // header and check digits only
    // The capacity must hold the clear text and its NUL; a 15-character identifier is refused
    // under either key, and a 5-byte body is not a whole block.
    const struct {
        const char* name;
        bool bmp;
        std::string id;
        std::string answer;
        std::size_t capacity;
        int rc;
        std::string clear;
    } cases[] = {
        {"message key", false, RUPP, linked, 200, 1, header + body},
        {"BMP answer key", true, RUPP, bmp, 200, 1, header + body},
        {"exactly fits", true, RUPP, bmp, header.size() + body.size() + 1, 1, header + body},
        {"header and check digits only", false, RUPP, exact, 26, 1, header},
        {"one byte shorter", false, RUPP, exact.substr(0, 26), 200, 0, ""},
        {"clear answer one byte too long for the buffer", true, RUPP, bmp,
         header.size() + body.size(), 0, ""},
        {"identifier of 15 characters", false, RUPP.substr(0, 15), linked, 200, 0, ""},
        {"identifier of 15 characters, BMP key", true, RUPP.substr(0, 15), bmp, 200, 0, ""},
        {"body of 5 bytes", false, RUPP, header + "abcde42", 200, 0, ""},
    };
    for (const auto& c : cases) {
        const Deciphered d = decipher(c.bmp, UPLOAD, c.id, c.answer, c.capacity);
        EXPECT_EQ(d.rc, c.rc) << c.name;
        // On success the clear text is NUL-terminated; on refusal no byte is written.
        if (c.rc == 1) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.out.data())), c.clear) << c.name;
        } else {
            EXPECT_EQ(d.out, Bytes(c.capacity, 0xAA)) << c.name;
        }
    }
}

TEST(Port232HostCipher, FinishFrameWritesLengthAndCheckDigits) {
    const std::string report = plainFrame(UPLOAD, "NUR;5;12345678;");
    ASSERT_EQ(report.size(), 40u);
    Bytes frame = bytesOf(report);
    // Room for two digits and a NUL, with 0xAA showing any write beyond.
    frame.resize(report.size() + 3, 0xAA);
    // Returns the 42-byte total and writes "042" into the length field.
    ASSERT_EQ(Port232::finishFrame(UPLOAD.c_str(), frame.data(), 40, frame.size()), 42);
    const std::string sent(reinterpret_cast<const char*>(frame.data()));
    EXPECT_EQ(sent.substr(0, 25), "UPL;" + RUPP + ";042;");
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02d", SsaHostSim::mac(sent.substr(0, 40)));
    EXPECT_EQ(sent.substr(40), digits);

    // No room for the check digits and the NUL, or a frame of 1000 bytes: nothing written.
    Bytes tight = bytesOf(report);
    // Two spare bytes fit the digits but not the NUL, so finishFrame refuses and leaves the buffer
    // as it was.
    tight.resize(report.size() + 2, 0xAA);
    const Bytes before = tight;
    EXPECT_EQ(Port232::finishFrame(UPLOAD.c_str(), tight.data(), 40, tight.size()), 0);
    EXPECT_EQ(tight, before);
    // Frames of 998 and 997 bytes before the digits give 1000 and 999: 999 is the largest total
    // accepted.
    Bytes big = bytesOf(plainFrame(UPLOAD, std::string(998 - 25, 'x')));
    big.resize(1010, 0);
    EXPECT_EQ(Port232::finishFrame(UPLOAD.c_str(), big.data(), 998, big.size()), 0);
    EXPECT_EQ(Port232::finishFrame(UPLOAD.c_str(), big.data(), 997, big.size()), 999);
}

TEST(Port232HostCipher, HexHelpersStayWithinTheirBuffers) {
    // char_to_hex writes two lowercase digits per byte and no terminator; its third argument is
    // the room in hex, so 7 for 4 bytes is refused with 0.
    const unsigned char bytes[] = {0x00, 0xAB, 0x7f, 0xFF};
    char hex[9];
    std::memset(hex, 'z', sizeof hex);
    EXPECT_EQ(Port232::char_to_hex(bytes, hex, 8, 4), 8);
    EXPECT_EQ(std::string(hex, 9), "00ab7fffz");  // no terminator
    EXPECT_EQ(Port232::char_to_hex(bytes, hex, 7, 4), 0);

    // hex_to_char1 accepts uppercase digits, lowercases its input in place and returns its output
    // buffer on success.
    char upper[] = "00AB7FFF";
    unsigned char back[4] = {0};
    EXPECT_EQ(Port232::hex_to_char1(upper, back, sizeof back), back);
    EXPECT_EQ(std::memcmp(back, bytes, 4), 0);
    EXPECT_STREQ(upper, "00ab7fff");

    // Four bytes of hex into a 3-byte buffer are refused: an empty string comes back and small is
    // not written.
    unsigned char small[3] = {0x11, 0x11, 0x11};
    char more[] = "00AB7FFF";
    EXPECT_STREQ(reinterpret_cast<const char*>(Port232::hex_to_char1(more, small, sizeof small)),
                 "");
    EXPECT_EQ(small[0], 0x11);
    // Non-hex characters are refused the same way.
    char bad[] = "00zz";
    EXPECT_STREQ(reinterpret_cast<const char*>(Port232::hex_to_char1(bad, back, sizeof back)), "");
}

// CreateRUPP appends "X" and the digits, padded with leading zeros to 15, to whatever dst holds;
// 16 digits are kept whole. The buffer must hold the result and a NUL, so 17 bytes fit a
// 16-character identifier and 16 do not; a refusal leaves dst as it was.
TEST(Port232HostCipher, TerminalIdentifierOfVersionDigits) {
    const struct {
        std::string digits;
        std::string start;
        std::size_t capacity;
        int rc;
        std::string result;
    } cases[] = {
        {"2024", "", 17, 1, RUPP},
        {"2024", "SSA;", 21, 1, "SSA;" + RUPP},
        {"1234567890123456", "", 18, 1, "X1234567890123456"},
        {"2024", "", 16, 0, ""},
        {"2024", "SSA;", 20, 0, "SSA;"},
    };
    for (const auto& c : cases) {
        std::vector<char> dst(c.capacity, 'z');
        // The starting text is copied with its NUL so CreateRUPP sees a terminated string.
        std::memcpy(dst.data(), c.start.c_str(), c.start.size() + 1);
        EXPECT_EQ(Port232::CreateRUPP(c.digits.c_str(), dst.data(), dst.size()), c.rc);
        EXPECT_EQ(std::string(dst.data()), c.result);
    }
}

}  // namespace
