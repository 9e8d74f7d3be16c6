// Published DES and two-key triple-DES vectors through every path: the engine's block
// operation, the block functions, the message engine and the cipher manager.
#include <gtest/gtest.h>

#include <string>

#include "crypto/CryptoManager.h"
#include "crypto/DesBlock.h"
#include "crypto/TnxDES2.h"
#include "support/cipher_fixture.h"

using testsupport::bytesOf;
using testsupport::hexOf;

namespace {

// Reads the string's storage as unsigned bytes without copying.
const unsigned char* bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Each field is 16 hex digits, one 8-byte DES block or key, turned into bytes with bytesOf.
struct DesVector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Single DES (FIPS 46-3 worked example, all-zero key, FIPS 81 ECB example).
const DesVector kSingleDes[] = {
    {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
    {"0000000000000000", "0000000000000000", "8ca64de9c1b123a7"},
    {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
    {"0123456789abcdef", "68652074696d6520", "6a271787ab8883f9"},
    {"0123456789abcdef", "666f7220616c6c20", "893d51ec4b563b53"},
};

// Message engine, ECB, no padding, keys k1, k2: returns the hex of the cryptogram.
std::string tdesEcb(const std::string& k1, const std::string& k2, const std::string& data,
                    bool encrypt) {
    // Equal keys make this one DES pass. ECB without padding keeps the output the same length as
    // the input, so the hex can be compared to the vector directly.
    TnxDESImpl<0> engine;
    engine.TnxSetKey1(bytes(k1));
    engine.TnxSetKey2(bytes(k2));
    engine.TnxSetCBC(false);
    engine.TnxSetPadding(false);
    // EXPECT_TRUE is used because ASSERT macros cannot appear in a function that returns a value.
    EXPECT_TRUE(engine.TnxDoDES(bytes(data), data.size(), encrypt));
    return hexOf(engine.TnxGetCryptogram(), engine.TnxGetCryptogramSize());
}

}  // namespace

// The static block operation runs on a schedule built by the caller. The same subkeys serve both
// directions.
TEST(DesKnownAnswers, EngineBlockOperationBothWays) {
    for (const auto& v : kSingleDes) {
        SCOPED_TRACE(v.key);
        unsigned char subKeys[16][6];
        // This builds 16 round keys of 6 bytes (48 bits) each from the 8-byte key.
        TnxDESImpl<0>::TnxCreateSubKeys(bytes(bytesOf(v.key)), subKeys);
        unsigned char out[8];
        // The last argument chooses the direction: 1 enciphers, here against the vector's cipher,
        // and 0 deciphers back to the plain text.
        TnxDESImpl<0>::TnxEncode64Bits(bytes(bytesOf(v.plain)), out, subKeys, 1);
        EXPECT_EQ(hexOf(out, 8), v.cipher);
        TnxDESImpl<0>::TnxEncode64Bits(bytes(bytesOf(v.cipher)), out, subKeys, 0);
        EXPECT_EQ(hexOf(out, 8), v.plain);
    }
}

// deskey loads a schedule into shared state and each later des call uses it. Mode 0 enciphers and
// mode 1 deciphers.
TEST(DesKnownAnswers, BlockFunctionsBothWays) {
    for (const auto& v : kSingleDes) {
        SCOPED_TRACE(v.key);
        const std::string key = bytesOf(v.key);
        unsigned char out[8];
        deskey(bytes(key), 0);
        des(bytes(bytesOf(v.plain)), out);
        EXPECT_EQ(hexOf(out, 8), v.cipher);
        deskey(bytes(key), 1);
        // Input and output may be the same buffer.
        des(out, out);
        EXPECT_EQ(hexOf(out, 8), v.plain);
        deskey(bytes(key), 2);  // any mode but 1 enciphers
        des(out, out);
        EXPECT_EQ(hexOf(out, 8), v.cipher);
    }
}

// With K1 equal to K2 the three passes come down to one DES pass, so the single-DES vectors apply
// in both directions.
TEST(DesKnownAnswers, TripleDesWithEqualKeysIsSingleDes) {
    for (const auto& v : kSingleDes) {
        SCOPED_TRACE(v.key);
        const std::string key = bytesOf(v.key);
        EXPECT_EQ(tdesEcb(key, key, bytesOf(v.plain), true), v.cipher);
        EXPECT_EQ(tdesEcb(key, key, bytesOf(v.cipher), false), v.plain);
    }
}

TEST(DesKnownAnswers, TwoKeyTripleDes) {
    const std::string k1 = bytesOf("0000000000000000");
    const std::string k2 = bytesOf("ffffffffffffffff");
    EXPECT_EQ(tdesEcb(k1, k2, bytesOf("0000000000000000"), true), "9295b59bb384736e");
    EXPECT_EQ(tdesEcb(k1, k2, bytesOf("9295b59bb384736e"), false), "0000000000000000");
}

// The 24 characters are three 8-byte blocks whose ciphers are the last three single-DES vectors
// joined together. With padding off, nothing is added.
TEST(DesKnownAnswers, FipsEcbExampleAsOneMessage) {
    const std::string key = bytesOf("0123456789abcdef");
    const std::string text = "Now is the time for all ";
    const std::string expected = "3fa40e8a984d48156a271787ab8883f9893d51ec4b563b53";
    EXPECT_EQ(tdesEcb(key, key, text, true), expected);

    // With these false flags the manager gives the same hex as the plain ECB run above, and
    // decryptMessage turns that hex back into the text.
    Crypto::Manager manager(false);
    manager.setKeys(key, key);
    std::string hex;
    ASSERT_TRUE(manager.encryptMessage(text, false, hex));
    EXPECT_EQ(hex, expected);
    std::string plain;
    ASSERT_TRUE(manager.decryptMessage(expected, false, plain));
    EXPECT_EQ(plain, text);
}

// cpkey copies the current 32-word schedule and usekey loads it back without rebuilding it from
// the key.
TEST(DesKnownAnswers, BlockFunctionScheduleCanBeSavedAndRestored) {
    const std::string key = bytesOf("133457799bbcdff1");
    deskey(bytes(key), 0);
    unsigned long saved[32];
    cpkey(saved);
    // Loading another key in decipher mode overwrites the shared schedule. Restoring the saved one
    // must bring back enciphering with the first key.
    deskey(bytes(bytesOf("0000000000000000")), 1);
    usekey(saved);
    unsigned char out[8];
    des(bytes(bytesOf("0123456789abcdef")), out);
    EXPECT_EQ(hexOf(out, 8), "85e813540f0ab405");
}
