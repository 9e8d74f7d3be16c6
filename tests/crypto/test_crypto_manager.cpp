// Cipher manager: message hex forms, padding, hexadecimal conversion and working-key unwrapping.
#include <gtest/gtest.h>

#include <cctype>
#include <stdexcept>
#include <string>

#include "crypto/CryptoManager.h"
#include "crypto/KeyMaterial.h"
#include "crypto/TnxDES2.h"
#include "support/cipher_fixture.h"

using testsupport::bytesOf;
using testsupport::hexOf;
using testsupport::wrapWorkingKey;

namespace {

// The two 8-byte halves of the two-key triple-DES key given to setKeys in most tests.
const std::string kKey1 = "5E8A2C71";
const std::string kKey2 = "D4F09B36";
// The Manager prints this prefix, then the rejected working-key hex and a newline, to stdout
// before throwing.
const char kKeyErrorLine[] = "Errore configurazione chiavi di cifratura. master key=";

// Unlike the INI tests' isHex, this accepts the empty string, so it is used only on outputs whose
// length is checked.
bool isLowerHex(const std::string& s) {
    return s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Triple-DES ECB deciphering without padding removal, straight on the engine.
std::string rawEcbDecrypt(const std::string& hex, const std::string& k1, const std::string& k2) {
    // Padding removal and chaining are off here, so the result still shows the padding bytes: the
    // whole deciphered buffer, zero bytes included. EXPECT_TRUE is used rather than ASSERT_TRUE
    // because gtest's ASSERT macros only work in functions returning void.
    const std::string data = bytesOf(hex);
    TnxDESImpl<0> engine;
    engine.TnxSetKey1(reinterpret_cast<const unsigned char*>(k1.data()));
    engine.TnxSetKey2(reinterpret_cast<const unsigned char*>(k2.data()));
    engine.TnxSetCBC(false);
    engine.TnxSetPadding(false);
    EXPECT_TRUE(
        engine.TnxDecrypt(reinterpret_cast<const unsigned char*>(data.data()), data.size()));
    return std::string(reinterpret_cast<const char*>(engine.TnxGetPlainText()),
                       engine.TnxGetPlainTextSize());
}

// Builds the unwrapping Manager and returns what it printed; rethrows its exception text.
std::string unwrapOutput(const std::string& encKeyHex, std::string& exceptionText) {
    // Capture starts before the constructor runs, so the line printed before the throw is caught.
    // If nothing is thrown, exceptionText stays as the caller left it.
    testing::internal::CaptureStdout();
    try {
        Crypto::Manager manager(encKeyHex, KeyMaterial::SKEY1, KeyMaterial::SKEY2, false);
    } catch (const std::runtime_error& e) {
        exceptionText = e.what();
    }
    return testing::internal::GetCapturedStdout();
}

}  // namespace

// ECB "abc" pads 3 bytes to one block, giving 16 hex digits. "abcdefgh" fills a block and so gains
// a whole block of 0x08, giving 32. CBC "abc" gives 32: an initial block of 8 bytes plus one data
// block.
TEST(CryptoManager, MessageLengthsInEcbAndCbc) {
    Crypto::Manager ecb(false);
    ecb.setKeys(kKey1, kKey2);
    Crypto::Manager cbc(true);
    cbc.setKeys(kKey1, kKey2);
    std::string out;
    ASSERT_TRUE(ecb.encryptMessage("abc", true, out));
    EXPECT_EQ(out.size(), 16u);
    EXPECT_TRUE(isLowerHex(out));
    ASSERT_TRUE(ecb.encryptMessage("abcdefgh", true, out));
    EXPECT_EQ(out.size(), 32u);
    EXPECT_EQ(rawEcbDecrypt(out, kKey1, kKey2).substr(8), std::string(8, '\x08'));
    ASSERT_TRUE(cbc.encryptMessage("abc", true, out));
    EXPECT_EQ(out.size(), 32u);
    EXPECT_TRUE(isLowerHex(out));
    EXPECT_EQ(cbc.getVersion(), "1.0.0.0");
}

TEST(CryptoManager, RoundTripInEitherCaseAndWithoutPaddingRemoval) {
    Crypto::Manager manager(false);
    manager.setKeys(kKey1, kKey2);
    std::string hex;
    ASSERT_TRUE(manager.encryptMessage("abcdefgh", true, hex));
    std::string plain;
    ASSERT_TRUE(manager.decryptMessage(hex, true, plain));
    EXPECT_EQ(plain, "abcdefgh");
    std::string upper = hex;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(manager.decryptMessage(upper, true, plain));
    EXPECT_EQ(plain, "abcdefgh");

    // With false as the second argument padding is kept, so "abc" comes back with its five 0x05
    // bytes.
    ASSERT_TRUE(manager.encryptMessage("abc", true, hex));
    ASSERT_TRUE(manager.decryptMessage(hex, false, plain));
    EXPECT_EQ(plain, std::string("abc") + std::string(5, '\x05'));
}

TEST(CryptoManager, DecipheredTextEndsAtItsFirstZeroByte) {
    // Second block "ij\0klmno" enciphered on the engine (the Manager stops at zero bytes).
    TnxDESImpl<0> engine;
    engine.TnxSetKey1(reinterpret_cast<const unsigned char*>(kKey1.data()));
    engine.TnxSetKey2(reinterpret_cast<const unsigned char*>(kKey2.data()));
    engine.TnxSetCBC(false);
    engine.TnxSetPadding(false);
    // Built with an explicit length of 16 so that the zero byte and "klmno" stay in the string.
    const std::string text("abcdefghij\0klmno", 16);
    ASSERT_TRUE(engine.TnxDoDES(reinterpret_cast<const unsigned char*>(text.data()), 16, true));
    Crypto::Manager manager(true);  // deciphering is ECB whatever the chaining choice
    manager.setKeys(kKey1, kKey2);
    std::string plain;
    ASSERT_TRUE(manager.decryptMessage(hexOf(engine.TnxGetCryptogram(), 16), true, plain));
    EXPECT_EQ(plain, "abcdefghij");
}

// Each refusal must also empty the output, shown by the "stale" starting value. Against the
// 32-digit valid cryptogram: 31 is odd, 14 is under one block, and 20 is 10 bytes, not a multiple
// of 8. Empty clear text and a Manager never given keys are refused as well.
TEST(CryptoManager, RefusedInputsGiveFalseAndEmptyOutput) {
    Crypto::Manager manager(false);
    manager.setKeys(kKey1, kKey2);
    std::string valid;
    ASSERT_TRUE(manager.encryptMessage("abcdefgh", true, valid));
    const std::string cases[] = {
        "",                          // empty
        valid.substr(0, 31),         // odd length
        valid.substr(0, 30) + "zz",  // not hexadecimal
        valid.substr(0, 14),         // less than one block
        valid.substr(0, 20),         // not a whole number of blocks
    };
    for (const auto& hex : cases) {
        SCOPED_TRACE(hex);
        std::string out = "stale";
        EXPECT_FALSE(manager.decryptMessage(hex, true, out));
        EXPECT_EQ(out, "");
    }
    std::string out = "stale";
    EXPECT_FALSE(manager.encryptMessage("", true, out));
    EXPECT_EQ(out, "");

    Crypto::Manager unkeyed(false);
    EXPECT_FALSE(unkeyed.encryptMessage("abc", true, out));
    EXPECT_FALSE(unkeyed.decryptMessage(valid, true, out));
}

// The chained deciphering undoes the chained enciphering (initial block, padding) and refuses
// what is not such a cryptogram, leaving nothing behind.
TEST(CryptoManager, ChainedRoundTripAndRefusals) {
    Crypto::Manager manager(true);
    manager.setKeys(kKey1, kKey2);
    // The texts are shorter than a block, exactly one block, and several blocks ending in a
    // newline.
    for (const std::string text : {"a", "abcdefgh", "PEL-!-ZQLV.LIBR2;X000000000002024;&&&;\n;"}) {
        std::string hex;
        ASSERT_TRUE(manager.encryptMessage(text, true, hex));
        std::string plain;
        ASSERT_TRUE(manager.decryptChainedMessage(hex, plain));
        EXPECT_EQ(plain, text);
    }
    std::string valid;
    ASSERT_TRUE(manager.encryptMessage("abcdefgh", true, valid));
    // The CBC "abcdefgh" gives 48 digits: an initial block plus two blocks of 8 bytes. The first
    // 16 digits are that initial block alone, and 40 digits are 20 bytes.
    const std::string cases[] = {
        "",                          // empty
        valid.substr(0, 16),         // the initial block alone
        valid.substr(0, 31),         // odd length
        valid.substr(0, 30) + "zz",  // not hexadecimal
        valid.substr(0, 40),         // not a whole number of blocks
    };
    for (const auto& hex : cases) {
        SCOPED_TRACE(hex);
        std::string out = "stale";
        EXPECT_FALSE(manager.decryptChainedMessage(hex, out));
        EXPECT_EQ(out, "");
    }
    Crypto::Manager unkeyed(true);
    std::string out = "stale";
    EXPECT_FALSE(unkeyed.decryptChainedMessage(valid, out));
    EXPECT_EQ(out, "");
}

// Either case of digits is accepted. On a refusal the output is left as it was ("kept"). An odd
// length like "abc" is refused, while an empty input succeeds with empty output.
TEST(CryptoManager, HexToChar) {
    std::string out;
    ASSERT_TRUE(Crypto::hexToChar("0a1B", out));
    EXPECT_EQ(out, std::string("\x0a\x1b", 2));
    ASSERT_TRUE(Crypto::hexToChar("00ff00", out));
    EXPECT_EQ(out, std::string("\x00\xff\x00", 3));
    for (const char* bad : {"abc", "0g", "zz"}) {
        out = "kept";
        EXPECT_FALSE(Crypto::hexToChar(bad, out)) << bad;
        EXPECT_EQ(out, "kept");
    }
    ASSERT_TRUE(Crypto::hexToChar("", out));
    EXPECT_EQ(out, "");
}

// The constructor deciphers the wrapped key with SKEY1 and SKEY2 and keys itself with the two
// 8-byte halves. Checking is indirect: ECB enciphering with the same key gives the same hex, so a
// reference keyed from rawEcbDecrypt must match. substr(8, 8) leaves out any bytes after the 16th.
TEST(CryptoManagerUnwrap, WorkingKeyHalvesBecomeTheKeys) {
    // Zero bytes inside the clear key are key bytes like any other.
    const std::string clear("A1b2C3d4\0E5f6G7h", 16);
    for (const std::string& enc : {wrapWorkingKey(clear), wrapWorkingKey("0123456789ABCDEF")}) {
        const std::string expected = rawEcbDecrypt(enc, KeyMaterial::SKEY1, KeyMaterial::SKEY2);
        Crypto::Manager unwrapped(enc, KeyMaterial::SKEY1, KeyMaterial::SKEY2, false);
        Crypto::Manager reference(false);
        reference.setKeys(expected.substr(0, 8), expected.substr(8, 8));
        std::string a;
        std::string b;
        ASSERT_TRUE(unwrapped.encryptMessage("pagamento;42;", true, a));
        ASSERT_TRUE(reference.encryptMessage("pagamento;42;", true, b));
        EXPECT_EQ(a, b);
    }
    // Upper-case digits unwrap to the same key.
    std::string upper = wrapWorkingKey(clear);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The reference is keyed from the clear key itself, so this also checks that wrapWorkingKey
    // and the unwrapping agree.
    Crypto::Manager fromUpper(upper, KeyMaterial::SKEY1, KeyMaterial::SKEY2, false);
    Crypto::Manager reference(false);
    reference.setKeys(clear.substr(0, 8), clear.substr(8));
    std::string a;
    std::string b;
    ASSERT_TRUE(fromUpper.encryptMessage("x", true, a));
    ASSERT_TRUE(reference.encryptMessage("x", true, b));
    EXPECT_EQ(a, b);
}

TEST(CryptoManagerUnwrap, BadWorkingKeysPrintTheLineAndThrow) {
    const std::string enc = wrapWorkingKey("0123456789ABCDEF");
    // Each case must print the prefix followed by exactly the bad input, an empty input included,
    // and throw runtime_error with the text ErroreChiave. The 16-digit case is one block, only 8
    // clear bytes.
    const std::string cases[] = {
        "",                        // empty
        enc.substr(0, 16),         // one block: fewer than 16 clear bytes
        enc.substr(0, 31),         // odd length
        enc.substr(0, 30) + "xy",  // not hexadecimal
        enc.substr(0, 20),         // not a whole number of blocks
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad);
        std::string exceptionText;
        EXPECT_EQ(unwrapOutput(bad, exceptionText), kKeyErrorLine + bad + "\n");
        EXPECT_EQ(exceptionText, "ErroreChiave");
    }
}
