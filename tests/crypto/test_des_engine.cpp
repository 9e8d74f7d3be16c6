// Message engine: result sizes, count padding and its removal, CBC, the owned and borrowed
// output buffers, and refused inputs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "crypto/TnxDES2.h"
#include "support/cipher_fixture.h"

using testsupport::bytesOf;

namespace {

// Two different 8-byte keys, written in hex and turned into raw bytes by bytesOf. Equal keys would
// reduce the triple pass to single DES, as the known-answer tests show.
const std::string kKey1 = bytesOf("0123456789abcdef");
const std::string kKey2 = bytesOf("fedcba9876543210");

// Reads the string's storage as unsigned bytes without copying. The pointer is valid only while
// the string lives.
const unsigned char* bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Gives the enciphering and the deciphering engines the same keys, chaining mode and padding
// setting, which a round trip depends on.
void setUp(TnxDESImpl<0>& engine, bool cbc, bool padding) {
    engine.TnxSetKey1(bytes(kKey1));
    engine.TnxSetKey2(bytes(kKey2));
    engine.TnxSetCBC(cbc);
    engine.TnxSetPadding(padding);
}

// Works on a fresh engine each time and copies the result out of the engine's own buffer before
// the engine goes out of scope. EXPECT_TRUE is used instead of ASSERT_TRUE because gtest's ASSERT
// macros only work in functions that return void.
std::string run(const std::string& in, bool encrypt, bool cbc, bool padding) {
    TnxDESImpl<0> engine;
    setUp(engine, cbc, padding);
    EXPECT_TRUE(engine.TnxDoDES(bytes(in), in.size(), encrypt));
    return std::string(reinterpret_cast<const char*>(engine.TnxGetCryptogram()),
                       engine.TnxGetCryptogramSize());
}

}  // namespace

// A new engine runs three iterations with CBC and padding on. Its output buffer is its own but
// nothing has been allocated yet, so the cryptogram pointer is null.
TEST(DesEngine, ConstructionDefaults) {
    TnxDESImpl<0> engine;
    EXPECT_EQ(engine.TnxGetIterations(), 3u);
    EXPECT_TRUE(engine.TnxGetCBC());
    EXPECT_TRUE(engine.TnxGetPadding());
    EXPECT_TRUE(engine.TnxGetOutputIsOwned());
    EXPECT_EQ(engine.TnxGetOutputSize(), 0u);
    EXPECT_EQ(engine.TnxGetCryptogram(), nullptr);
    EXPECT_EQ(engine.TnxGetCryptogramSize(), 0u);
}

TEST(DesEngine, EncryptionSizesAndCountPadding) {
    struct Case {
        std::size_t length;
        bool cbc;
        bool padding;
        std::size_t size;
        std::string tail;  // bytes after the text once deciphered without padding removal
    };
    // ECB, 3 bytes with padding: five bytes of 05 fill the block, giving 8. An exact 8 bytes with
    // padding gains a whole block of 08, giving 16; without padding it stays 8. Without padding a
    // partial block is still filled with count bytes: 13 becomes 16, with three 03. CBC adds the
    // 8-byte initial block to each size.
    const Case cases[] = {
        {3, false, true, 8, std::string(5, '\x05')},
        {8, false, true, 16, std::string(8, '\x08')},
        {8, false, false, 8, ""},
        {13, false, false, 16, std::string(3, '\x03')},
        {16, false, true, 24, std::string(8, '\x08')},
        {3, true, true, 16, std::string(5, '\x05')},
        {8, true, true, 24, std::string(8, '\x08')},
        {8, true, false, 16, ""},
        {13, true, false, 24, std::string(3, '\x03')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.length << (c.cbc ? " CBC" : " ECB") << (c.padding ? " padding" : ""));
        // The text is a prefix of a 16-letter string, so every case length must be 16 or less.
        const std::string text = std::string("ABCDEFGHIJKLMNOP").substr(0, c.length);
        const std::string cryptogram = run(text, true, c.cbc, c.padding);
        EXPECT_EQ(cryptogram.size(), c.size);
        // Deciphering with padding off keeps the filler, which shows exactly what enciphering
        // added after the text.
        EXPECT_EQ(run(cryptogram, false, c.cbc, false), text + c.tail);
        // With padding on the filler is removed. For 13 bytes without padding, the three 03 bytes
        // also form valid count padding, so they go as well and the text comes back exactly.
        EXPECT_EQ(run(cryptogram, false, c.cbc, true), text);
    }
}

TEST(DesEngine, CbcRoundTripOfEightBytes) {
    TnxDESImpl<0> engine;
    setUp(engine, true, true);
    // The C string has 8 bytes. The initial block, the enciphered text and a whole padding block
    // make 24.
    ASSERT_TRUE(engine.TnxEncrypt("12345678"));
    ASSERT_EQ(engine.TnxGetCryptogramSize(), 24u);
    const std::string cryptogram(reinterpret_cast<const char*>(engine.TnxGetCryptogram()), 24);
    TnxDESImpl<0> decipher;
    setUp(decipher, true, true);
    // No initial block is passed in: the decipherer reads it from the first 8 bytes of the
    // cryptogram, so it only needs the same keys and mode.
    ASSERT_TRUE(decipher.TnxDecrypt(bytes(cryptogram), 24));
    EXPECT_EQ(decipher.TnxGetPlainTextSize(), 8u);
    // This compares as a C string. That relies on the zero bytes left where the padding block was
    // removed.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(decipher.TnxGetPlainText())), "12345678");
    // A fresh initial block each time: the same text gives another cryptogram.
    ASSERT_TRUE(engine.TnxEncrypt("12345678"));
    // All 24 bytes are compared, so a new initial block alone is enough to make them differ.
    EXPECT_NE(std::memcmp(engine.TnxGetCryptogram(), cryptogram.data(), 24), 0);
}

TEST(DesEngine, OnlyValidCountPaddingIsRemoved) {
    struct Case {
        std::string lastBlock;
        std::size_t kept;
    };
    // Only the last case of whole 08 bytes and the case of four 04 bytes are valid count padding:
    // they keep 8 and 12 bytes of the 16. A count above 8, a count of 0, or count bytes that do
    // not all match leave all 16 bytes.
    const Case cases[] = {
        {std::string("ABCDEFG\x09", 8), 16},           // count above 8
        {std::string("ABCDEFG\x00", 8), 16},           // count 0
        {std::string("ABCDEF\x02\x03", 8), 16},        // count 3 but the bytes differ
        {std::string("ABCD\x04\x04\x04\x04", 8), 12},  // valid
        {std::string(8, '\x08'), 8},                   // a whole padding block
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept);
        // The first block is ordinary text and the second block is the crafted one, making 16
        // bytes in all.
        const std::string plain = "01234567" + c.lastBlock;
        TnxDESImpl<0> engine;
        // This engine has padding on, so deciphering through it applies the removal rule being
        // tested.
        setUp(engine, false, true);
        // Enciphered without padding, and 16 is a multiple of 8, so the crafted last block is
        // stored exactly as written with nothing added.
        const std::string cryptogram = run(plain, true, false, false);
        ASSERT_TRUE(engine.TnxDecrypt(bytes(cryptogram), cryptogram.size()));
        ASSERT_EQ(engine.TnxGetPlainTextSize(), c.kept);
        const unsigned char* out = engine.TnxGetPlainText();
        EXPECT_EQ(std::memcmp(out, plain.data(), c.kept), 0);
        for (std::size_t i = c.kept; i < 16; ++i) EXPECT_EQ(out[i], 0) << i;  // removed: zeroed
    }
}

TEST(DesEngine, OwnedBufferEndsWithAZeroByte) {
    TnxDESImpl<0> engine;
    setUp(engine, false, true);
    // 11 bytes in ECB with padding make 16. The owned buffer holds one byte more than that, and
    // this byte is zero.
    ASSERT_TRUE(engine.TnxEncrypt("abcdefghijk"));
    ASSERT_EQ(engine.TnxGetOutputSize(), 16u);
    EXPECT_EQ(engine.TnxGetCryptogram()[16], 0);
    // Clearing releases the owned output: the pointer goes back to null and the size to 0.
    engine.TnxClearOutput();
    EXPECT_EQ(engine.TnxGetCryptogram(), nullptr);
    EXPECT_EQ(engine.TnxGetCryptogramSize(), 0u);
}

TEST(DesEngine, BorrowedBufferTooSmallIsRefusedUntouched) {
    // 10 bytes in ECB with padding give a 16-byte cryptogram.
    const std::string cryptogram = run("0123456789", true, false, true);  // 16 bytes
    unsigned char buffer[8];
    std::memset(buffer, 0xAA, sizeof buffer);
    TnxDESImpl<0> engine;
    setUp(engine, false, true);
    // The borrowed buffer holds only 8 bytes, fewer than the 16 that deciphering writes before
    // padding is removed.
    engine.TnxSetOutputBuffer(buffer, sizeof buffer);
    EXPECT_FALSE(engine.TnxGetOutputIsOwned());
    // The call is refused before anything is written. The buffer keeps its 0xAA bytes and the size
    // reads 0, but the borrowed pointer and its size of 8 stay in place.
    EXPECT_FALSE(engine.TnxDecrypt(bytes(cryptogram), 16));
    for (unsigned char b : buffer) EXPECT_EQ(b, 0xAA);
    EXPECT_EQ(engine.TnxGetPlainTextSize(), 0u);
    EXPECT_EQ(engine.TnxGetPlainText(), buffer);
    EXPECT_EQ(engine.TnxGetOutputSize(), 8u);

    // With 17 bytes of room the same call succeeds. The 10 text bytes come first once the padding
    // is removed.
    unsigned char big[17];
    engine.TnxSetOutputBuffer(big, sizeof big);
    ASSERT_TRUE(engine.TnxDecrypt(bytes(cryptogram), 16));
    EXPECT_EQ(engine.TnxGetPlainText(), big);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(big), 10), "0123456789");

    engine.TnxSetOutputBuffer(nullptr, 8);  // no buffer: owned and empty again
    EXPECT_TRUE(engine.TnxGetOutputIsOwned());
    EXPECT_EQ(engine.TnxGetOutputSize(), 0u);
    // A size of zero also drops the borrowed buffer and goes back to an owned one.
    engine.TnxSetOutputBuffer(big, 0);
    EXPECT_TRUE(engine.TnxGetOutputIsOwned());
}

TEST(DesEngine, ShortOrPartialInputIsRefusedWithoutWriting) {
    const std::string data(40, 'x');
    struct Case {
        std::size_t n;
        bool cbc;
    };
    // In ECB, lengths 1, 7 and 12 are not whole blocks. In CBC, 8 bytes is an initial block with
    // no data, and 15 and 20 are not whole blocks.
    const Case cases[] = {{1, false}, {7, false}, {12, false}, {8, true}, {15, true}, {20, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << (c.cbc ? " CBC" : " ECB"));
        unsigned char buffer[64];
        std::memset(buffer, 0xAA, sizeof buffer);
        TnxDESImpl<0> engine;
        setUp(engine, c.cbc, true);
        engine.TnxSetOutputBuffer(buffer, sizeof buffer);
        EXPECT_FALSE(engine.TnxDecrypt(bytes(data), c.n));
        EXPECT_EQ(engine.TnxGetPlainTextSize(), 0u);
        // ASSERT stops the loop at the first byte that was overwritten, instead of reporting all
        // 64.
        for (unsigned char b : buffer) ASSERT_EQ(b, 0xAA);
    }
    TnxDESImpl<0> engine;
    // Zero length, a null pointer, an empty string and a null C string are all refused, even by an
    // engine whose keys were never set.
    EXPECT_FALSE(engine.TnxDecrypt(bytes(data), 0));
    EXPECT_FALSE(engine.TnxDecrypt(nullptr, 16));
    EXPECT_FALSE(engine.TnxEncrypt(""));
    EXPECT_FALSE(engine.TnxEncrypt(nullptr));
}

TEST(DesEngine, EncryptionStopsAtTheFirstZeroByte) {
    TnxDESImpl<0> engine;
    setUp(engine, false, true);
    // The literal holds "abc", a zero byte and "def". TnxEncrypt reads a C string, so only the 3
    // bytes before the zero are enciphered, padded to one 8-byte block.
    ASSERT_TRUE(engine.TnxEncrypt("abc\0def"));
    EXPECT_EQ(engine.TnxGetCryptogramSize(), 8u);
    const std::string cryptogram(reinterpret_cast<const char*>(engine.TnxGetCryptogram()), 8);
    EXPECT_EQ(run(cryptogram, false, false, true), "abc");
}
