// vantor's triple-DES message ciphers: sizes, limits, letter case, log lines, working keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "config/IniRicariche.h"
#include "crypto/KeyMaterial.h"
#include "crypto/des_oracle.h"
#include "hostlink/host_log_capture.h"
#include "support/cipher_fixture.h"
#include "vantor/worker/MessageTdes.h"

namespace {

// The two key halves that Crypt and DeCrypt take separately; KEY16 joins them, K1 first, so the
// reference implementation enciphers with the same two-key triple DES.
unsigned char K1[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
unsigned char K2[8] = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
const std::string KEY16 =
    std::string(reinterpret_cast<char*>(K1), 8) + std::string(reinterpret_cast<char*>(K2), 8);
// The warning each refusal logs after the entry line.
const std::string REFUSED = "W Errore decifratura messaggio";

// Builds a captured debug line: debugLine("[Crypt]", "Msg cifrato", "ab") gives "D [funzioni]
// [Crypt] Msg cifrato: ab".
std::string debugLine(const char* tag, const char* what, const std::string& text) {
    return std::string("D [funzioni] ") + tag + " " + what + ": " + text;
}

// A caller's buffer with a guard zone after its size, to see any write past it.
class Guarded {
  public:
    // The caller's size plus 64 guard bytes, all '#'; any write past size changes a guard byte.
    explicit Guarded(size_t size) : size_(size), buf_(size + GUARD, '#') {}
    char* data() { return buf_.data(); }
    // Reads up to the first NUL, so it shows what the cipher left as a C string.
    std::string text() const { return std::string(buf_.data()); }
    bool guardIntact() const {
        return std::all_of(buf_.begin() + static_cast<long>(size_), buf_.end(),
                           [](char c) { return c == '#'; });
    }

  private:
    static const size_t GUARD = 64;
    size_t size_;
    std::vector<char> buf_;
};

// Count padding as the engine adds it: to a whole block, a full block when padding is on.
std::string countPadded(const std::string& plain, bool padding) {
    // fill counts the bytes up to the next whole block, and each fill byte holds that count: 3
    // bytes get five 0x05; 8 bytes get eight 0x08 with padding and nothing without; 13 bytes get
    // three 0x03 either way.
    size_t fill = 8 - plain.size() % 8;
    if (fill == 8 && !padding) fill = 0;
    return plain + std::string(fill, static_cast<char>(fill));
}

std::string oracleHex(const std::string& plain, bool padding) {
    // countPadded supplies the fill, and the reference output is compared digit for digit with
    // Crypt's lower-case hex.
    return desoracle::hex(desoracle::tdesEncrypt(KEY16, countPadded(plain, padding), false), false);
}

std::string crypt(const std::string& plain, bool padding) {
    // Crypt takes a writable pointer, so the caller's text is copied first.
    std::string msg = plain;
    // 16 hex digits per block, one block more than len/8 to cover a padding block, plus the NUL:
    // "abc" gets 17 chars, 8 bytes get 33.
    std::vector<char> out(16 * (plain.size() / 8 + 1) + 1, '#');
    EXPECT_EQ(Crypt(&msg[0], K1, K2, out.data(), padding), 1);
    return out.data();
}

std::string upper(std::string s) {
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Reads a utility INI that configures the two enciphered working keys.
void configureWorkingKeys(const logtest::ScratchDir& dir, const std::string& encKey,
                          const std::string& encKeyGift) {
    // The configured keys also decide what DeCrypt logs, so tests that check its log lines read
    // this file first.
    const std::string ini = dir.path() + "/MU_ricariche.ini";
    std::FILE* f = std::fopen(ini.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "ENC_KEY=%s\nENC_KEY_GIFT=%s\n", encKey.c_str(), encKeyGift.c_str());
    std::fclose(f);
    ASSERT_TRUE(Ini::Ricariche::leggiIni(ini));
}

}  // namespace

// Expected digits are twice the padded length: "abc" pads to 8 bytes and 16 digits, "12345678"
// with padding to 16 bytes and 32, and the longest accepted message to 1256 bytes and 2512 digits.
TEST(TripleDesCrypt, EnciphersInLowerCaseAsOpenSslWithTwoDebugLines) {
    struct Case {
        std::string msg;
        bool padding;
        size_t digits;
    } cases[] = {
        {"abc", true, 16},
        {"12345678", true, 32},
        {"12345678", false, 16},
        {"ABCDEFGHIJKLM", false, 32},  // a partial last block is still count-filled
        {"RICARICA;0001;00;1234567890;", true, 64},
        {std::string(TDES_MAX_PLAIN, 'z'), true, 2512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg.size());
        logtest::HostLogCapture log;
        std::string hex = crypt(c.msg, c.padding);
        EXPECT_EQ(hex.size(), c.digits);
        EXPECT_EQ(hex, oracleHex(c.msg, c.padding));
        // Crypt logs the clear text, then the hex it wrote.
        EXPECT_EQ(log.lines(),
                  (std::vector<std::string>{debugLine("[Crypt]", "Cifro messaggio", c.msg),
                                            debugLine("[Crypt]", "Msg cifrato", hex)}));
    }
}

// A message one byte past the limit returns 0, leaves out unchanged and logs only the entry line;
// the empty message returns 0, empties out and adds the refusal warning.
TEST(TripleDesCrypt, RefusesTooLongAndEmptyMessages) {
    {
        logtest::HostLogCapture log;
        std::string msg(TDES_MAX_PLAIN + 1, 'z');
        char out[32] = "keep";
        EXPECT_EQ(Crypt(&msg[0], K1, K2, out, true), 0);
        EXPECT_STREQ(out, "keep");
        EXPECT_EQ(log.lines(),
                  std::vector<std::string>{debugLine("[Crypt]", "Cifro messaggio", msg)});
    }
    {
        logtest::HostLogCapture log;
        char msg[] = "";
        char out[32] = "keep";
        EXPECT_EQ(Crypt(msg, K1, K2, out, true), 0);
        EXPECT_STREQ(out, "");
        EXPECT_EQ(log.lines(),
                  (std::vector<std::string>{debugLine("[Crypt]", "Cifro messaggio", ""), REFUSED}));
    }
}

// Crypt_longMessage logs nothing; its longest accepted message pads to 7504 bytes, 15008 digits.
TEST(TripleDesCrypt, LongMessagesUpToTheirLimitWithoutLogLines) {
    logtest::HostLogCapture log;
    std::string msg(TDES_LONG_MAX_PLAIN, 'L');
    std::vector<char> out(16 * (msg.size() / 8 + 1) + 1, '#');
    EXPECT_EQ(Crypt_longMessage(msg.c_str(), K1, K2, out.data(), true), 1);
    EXPECT_EQ(std::string(out.data()), oracleHex(msg, true));
    EXPECT_EQ(std::strlen(out.data()), 15008u);

    // One byte more is refused without touching out, while the empty message is refused with out
    // emptied.
    std::string tooLong(TDES_LONG_MAX_PLAIN + 1, 'L');
    std::strcpy(out.data(), "keep");
    EXPECT_EQ(Crypt_longMessage(tooLong.c_str(), K1, K2, out.data(), true), 0);
    EXPECT_STREQ(out.data(), "keep");
    EXPECT_EQ(Crypt_longMessage("", K1, K2, out.data(), true), 0);
    EXPECT_STREQ(out.data(), "");
    EXPECT_TRUE(log.lines().empty());
}

// DeCrypt takes either letter case but lowers the caller's hex in place; its entry line shows the
// text as received, which is why received is copied before the call.
TEST(TripleDesDecrypt, RestoresMessagesInEitherCaseAndLowersTheInput) {
    logtest::ScratchDir dir;
    configureWorkingKeys(dir, testsupport::wrapWorkingKey("0123456789abcdef"),
                         testsupport::wrapWorkingKey("fedcba9876543210"));
    for (const std::string& msg :
         {std::string("abc"), std::string("12345678"), std::string("ESITO;OK;123;"),
          std::string(TDES_MAX_PLAIN, 'p')}) {
        for (bool upperCase : {false, true}) {
            SCOPED_TRACE(std::to_string(msg.size()) + (upperCase ? " upper" : " lower"));
            logtest::HostLogCapture log;
            const std::string lowerHex = crypt(msg, true);
            std::string hex = upperCase ? upper(lowerHex) : lowerHex;
            const std::string received = hex;
            // Half the digit count plus the terminator is enough, since the clear text is never
            // longer than the deciphered bytes.
            Guarded out(hex.size() / 2 + 1);
            EXPECT_EQ(DeCrypt(&hex[0], K1, K2, out.data(), true), 1);
            EXPECT_EQ(out.text(), msg);
            EXPECT_TRUE(out.guardIntact());
            EXPECT_EQ(hex, lowerHex);
            std::vector<std::string> lines = log.lines();
            ASSERT_EQ(lines.size(), 4u);  // Crypt's two, then DeCrypt's two
            EXPECT_EQ(lines[2], debugLine("[DeCrypt]", "Decifro messaggio", received));
            EXPECT_EQ(lines[3], debugLine("[DeCrypt]", "Msg decifrato", msg));
        }
    }
}

// Hex produced by the reference implementation decodes to the same text with both DeCrypt and
// DeCrypt_v2.
TEST(TripleDesDecrypt, DeciphersWhatOpenSslEnciphers) {
    const std::string msg = "GIFT;0001;77;4000123412341234;";
    std::string hex = desoracle::hex(desoracle::tdesEncrypt(KEY16, msg, true), true);
    char out[64];
    EXPECT_EQ(DeCrypt(&hex[0], K1, K2, out, true), 1);
    EXPECT_EQ(std::string(out), msg);
    std::vector<char> out2(hex.size() / 2 + 1);
    EXPECT_EQ(DeCrypt_v2(&hex[0], K1, K2, out2.data(), out2.size(), true), 1);
    EXPECT_EQ(std::string(out2.data()), msg);
}

// Without padding the fill bytes are not removed: 13 bytes come back as 16, the last three 0x03.
TEST(TripleDesDecrypt, WithoutPaddingTheCountBytesStay) {
    std::string hex = crypt("ABCDEFGHIJKLM", false);
    char out[32];
    EXPECT_EQ(DeCrypt(&hex[0], K1, K2, out, false), 1);
    EXPECT_EQ(std::string(out), "ABCDEFGHIJKLM\x03\x03\x03");
}

// The longest accepted hex is 2512 digits; longer texts, fewer than 16 digits (one block) and
// non-hex digits are refused, each with out emptied, the guard intact and the warning after the
// entry line; an odd 33rd digit is dropped and 32 decode.
TEST(TripleDesDecrypt, RefusesTextsOutsideItsLimitsWithoutWritingPastTheBuffer) {
    std::string longest = crypt(std::string(TDES_MAX_PLAIN, 'x'), true);
    ASSERT_EQ(longest.size(), static_cast<size_t>(TDES_MAX_HEX));
    struct Case {
        const char* label;
        std::string hex;
        int result;
    } cases[] = {
        {"empty", "", 0},
        {"15 digits", std::string(15, 'a'), 0},
        {"2513 digits", longest + "0", 0},
        {"2514 digits", longest + "00", 0},
        {"20000 digits", std::string(20000, 'a'), 0},
        {"not hexadecimal", longest.substr(0, 30) + "zz", 0},
        {"2512 digits", longest, 1},
        {"odd count: the last digit is ignored", longest.substr(0, 32) + "7", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        logtest::HostLogCapture log;
        std::string hex = c.hex;
        // Sized for the longest accepted text, 1256 bytes plus a terminator, so the 20000-digit
        // case shows the refusal leaves the guard untouched.
        Guarded out(TDES_MAX_HEX / 2 + 1);
        EXPECT_EQ(DeCrypt(&hex[0], K1, K2, out.data(), true), c.result);
        EXPECT_TRUE(out.guardIntact());
        std::vector<std::string> lines = log.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], debugLine("[DeCrypt]", "Decifro messaggio", c.hex));
        if (c.result == 0) {
            EXPECT_EQ(out.text(), "");
            EXPECT_EQ(lines, (std::vector<std::string>{lines[0], REFUSED}));
        }
    }
}

// ENC_KEY and ENC_KEY_GIFT are wrapped under SKEY1 and SKEY2, and DeCrypt with those keys unwraps
// them; when the input matches a configured key in either letter case, only the entry line is
// logged and the clear key stays out.
TEST(TripleDesDecrypt, ClearWorkingKeysNeverReachTheLog) {
    const std::string clearMu = "MUkey-0123456789";
    const std::string clearGift = "GIFTkey-ABCDEFGH";
    const std::string encKey = testsupport::wrapWorkingKey(clearMu);
    const std::string encKeyGift = testsupport::wrapWorkingKey(clearGift);
    logtest::ScratchDir dir;
    // ENC_KEY_GIFT is configured in upper case and asked in lower case, so the match ignores
    // letter case on both sides.
    configureWorkingKeys(dir, encKey, upper(encKeyGift));

    auto* skey1 = reinterpret_cast<unsigned char*>(const_cast<char*>(KeyMaterial::SKEY1));
    auto* skey2 = reinterpret_cast<unsigned char*>(const_cast<char*>(KeyMaterial::SKEY2));
    struct Case {
        std::string hex;
        std::string clear;
    } cases[] = {
        {encKey, clearMu},
        {upper(encKey), clearMu},
        {encKeyGift, clearGift},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        logtest::HostLogCapture log;
        std::string hex = c.hex;
        char out[40];
        EXPECT_EQ(DeCrypt(&hex[0], skey1, skey2, out, false), 1);
        EXPECT_EQ(std::string(out), c.clear);
        EXPECT_EQ(log.lines(),
                  std::vector<std::string>{debugLine("[DeCrypt]", "Decifro messaggio", c.hex)});
    }

    // Any other text is logged in clear (enciphered line), as is everything when the
    // configuration can tell; an unread configuration keeps the clear text out of the log.
    std::string other = crypt("not a key", true);
    // The configured pass runs first, because the failed read of a missing file leaves no
    // configuration; after it only the entry line is logged, even for an ordinary text.
    for (bool configured : {true, false}) {
        if (!configured) {
            ASSERT_FALSE(Ini::Ricariche::leggiIni(dir.path() + "/missing.ini"));
        }
        logtest::HostLogCapture log;
        std::string hex = other;
        char out[40];
        EXPECT_EQ(DeCrypt(&hex[0], K1, K2, out, true), 1);
        EXPECT_STREQ(out, "not a key");
        EXPECT_EQ(log.lines().size(), configured ? 2u : 1u);
    }
}

// DeCrypt_v2 bounds its output by the caller's size, which must hold all deciphered bytes before
// the fill is removed plus a terminator: two blocks need 17 though the clear text is 15 bytes.
TEST(TripleDesDecryptV2, FitsTheClearTextAndItsTerminatorInTheCallersSize) {
    std::string hex32 = crypt("0123456789abcde", true);  // two blocks
    ASSERT_EQ(hex32.size(), 32u);
    struct Case {
        const char* label;
        std::string hex;
        unsigned long size;
        int result;
        std::string clear;
    } cases[] = {
        {"8 bytes for two blocks", hex32, 8, 0, ""},
        {"16 bytes: no room for the terminator", hex32, 16, 0, ""},
        {"17 bytes", hex32, 17, 1, "0123456789abcde"},
        {"15 digits", hex32.substr(0, 15), 64, 0, ""},
        {"not hexadecimal", hex32.substr(0, 16) + "x" + hex32.substr(17), 64, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        logtest::HostLogCapture log;
        std::string hex = c.hex;
        Guarded out(c.size);
        EXPECT_EQ(DeCrypt_v2(&hex[0], K1, K2, out.data(), c.size, true), c.result);
        EXPECT_EQ(out.text(), c.clear);
        EXPECT_TRUE(out.guardIntact());
        std::vector<std::string> lines = log.lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], debugLine("[DeCrypt_v2]", "Decifro messaggio", c.hex));
        // A refusal leaves out empty and logs the warning in place of the decoded line.
        EXPECT_EQ(lines[1],
                  c.result ? debugLine("[DeCrypt_v2]", "Msg decifrato", c.clear) : REFUSED);
    }
}

// DeCrypt_v2 has no 2512-digit limit of its own and takes the 15008 digits of the longest long
// message; the upper-case input is lowered in place.
TEST(TripleDesDecryptV2, TakesTextsBeyondDeCryptsLimit) {
    std::string msg(TDES_LONG_MAX_PLAIN, 'v');
    std::vector<char> hexBuf(16 * (msg.size() / 8 + 1) + 1);
    ASSERT_EQ(Crypt_longMessage(msg.c_str(), K1, K2, hexBuf.data(), true), 1);
    std::string hex = upper(hexBuf.data());
    std::vector<char> out(hex.size() / 2 + 1);
    EXPECT_EQ(DeCrypt_v2(&hex[0], K1, K2, out.data(), out.size(), true), 1);
    EXPECT_EQ(std::string(out.data()), msg);
    EXPECT_EQ(hex, std::string(hexBuf.data()));  // lowered in place
}

// Crypt_EMV with three arguments matches EnCryptDes and with a length matches CryptDes; with
// length 5 the decryptors return only "PAYME", and both return 1.
TEST(MessageCipherAliases, BehaveAsTheSingleDesFunctions) {
    char plain[] = "PAYMENT RECORD 42";
    char key[] = "0123456789ABCDEF";
    char a[64], b[64], c[64], d[64];
    EXPECT_EQ(Crypt_EMV(plain, key, a), EnCryptDes(plain, key, b));
    EXPECT_STREQ(a, b);
    EXPECT_EQ(Crypt_EMV(plain, 5, key, a), CryptDes(plain, 5, key, b));
    EXPECT_STREQ(a, b);
    EXPECT_EQ(DeCrypt_EMV(a, key, c), 1);
    EXPECT_EQ(DeCryptDES(b, key, d), 1);
    EXPECT_STREQ(c, "PAYME");
    EXPECT_STREQ(d, "PAYME");
}
