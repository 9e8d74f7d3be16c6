// Text encoding of binary values, the binary holder and the formatting buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/CppSQLite3.h"
#include "db/database_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

// This is the capacity the test gives the encoder for n input bytes. For 256 bytes it is 3 +
// 65792/254 = 3 + 259 = 262.
int capacityFor(int n) {
    return 3 + (257 * n) / 254;
}

Bytes encode(const Bytes& in, int* length) {
    // The 0xee filling makes any byte the encoder leaves unwritten easy to see.
    Bytes out(capacityFor(static_cast<int>(in.size())), 0xee);
    *length = sqlite3_encode_binary(in.data(), static_cast<int>(in.size()), out.data());
    return out;
}

// Every byte value from 0 to 255, once each, in order.
Bytes allValues() {
    Bytes all(256);
    for (int i = 0; i < 256; i++) all[i] = static_cast<unsigned char>(i);
    return all;
}

}  // namespace

TEST(DatabaseBinary, EncodingExamples) {
    int length = 0;
    // Empty input encodes to the single character "x". A null input with a negative length gives
    // the same length, 1.
    Bytes out = encode({}, &length);
    EXPECT_EQ(length, 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(out.data()), "x");
    EXPECT_EQ(sqlite3_encode_binary(nullptr, -4, out.data()), 1);

    // The first byte is the offset, 1, and each data byte is stored minus the offset: 0x61 becomes
    // 0x60. A zero terminator follows.
    out = encode({'a', 'b', 'c'}, &length);
    ASSERT_EQ(length, 4);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 0x60);
    EXPECT_EQ(out[2], 0x61);
    EXPECT_EQ(out[3], 0x62);
    EXPECT_EQ(out[4], 0);

    // Offset 1 maps byte 0 to 255. The results 0, 1 and 39 (the apostrophe) come from bytes 1, 2
    // and 40 and are written as the pairs 1 1, 1 2 and 1 3. So 1 + 256 + 3 escapes = 260.
    out = encode(allValues(), &length);
    ASSERT_EQ(length, 260);
    EXPECT_EQ(out[0], 1);    // offset
    EXPECT_EQ(out[1], 255);  // byte 0
    EXPECT_EQ(out[2], 1);    // byte 1 -> pair 1 1
    EXPECT_EQ(out[3], 1);
    EXPECT_EQ(out[4], 1);  // byte 2 -> pair 1 2
    EXPECT_EQ(out[5], 2);
    EXPECT_EQ(out[6], 2);    // byte 3
    EXPECT_EQ(out[42], 38);  // byte 39
    EXPECT_EQ(out[43], 1);   // byte 40 -> pair 1 3
    EXPECT_EQ(out[44], 3);
    EXPECT_EQ(out[45], 40);  // byte 41
    EXPECT_EQ(out[260], 0);
}

TEST(DatabaseBinary, EncodedTextFitsAndDecodesBack) {
    std::vector<Bytes> inputs = {{0},         {'\''},         {1, 1, 1},
                                 allValues(), Bytes(1000, 0), Bytes(777, 39)};
    Bytes mixed;
    for (int i = 0; i < 5000; i++)
        mixed.push_back(static_cast<unsigned char>((i * 131 + i / 7) & 0xff));
    inputs.push_back(mixed);
    for (const Bytes& in : inputs) {
        SCOPED_TRACE(in.size());
        int length = 0;
        Bytes out = encode(in, &length);
        // The encoded length must stay strictly below the capacity, since the terminator also
        // needs a place.
        ASSERT_LT(length, capacityFor(static_cast<int>(in.size())));
        // With no apostrophe and no zero byte, the text can sit inside a quoted SQL literal and
        // still work as a C string.
        EXPECT_EQ(std::memchr(out.data(), '\'', length), nullptr);
        EXPECT_EQ(std::memchr(out.data(), 0, length), nullptr);
        EXPECT_EQ(out[length], 0);

        Bytes back(in.size() + 1);
        EXPECT_EQ(sqlite3_decode_binary(out.data(), back.data()), static_cast<int>(in.size()));
        back.resize(in.size());
        EXPECT_EQ(back, in);
        // In place.
        EXPECT_EQ(sqlite3_decode_binary(out.data(), out.data()), static_cast<int>(in.size()));
        // Deciphering in place overwrites the start of the encoded text with the original bytes.
        EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
    }
}

TEST(DatabaseBinary, DecodingRejectsBadEscapes) {
    unsigned char out[8];
    const unsigned char badEscape[] = {5, 'a', 1, 4, 'b', 0};
    // After an escape byte of 1, only the second bytes 1, 2 and 3 appear in the examples above. A
    // 4 there, or an escape with nothing after it, gives -1.
    EXPECT_EQ(sqlite3_decode_binary(badEscape, out), -1);
    const unsigned char escapeAtEnd[] = {5, 'a', 1, 0};
    EXPECT_EQ(sqlite3_decode_binary(escapeAtEnd, out), -1);
    const unsigned char empty[] = {'x', 0};
    // "x" and a text holding only the terminator both decode to zero bytes.
    EXPECT_EQ(sqlite3_decode_binary(empty, out), 0);
    const unsigned char nothing[] = {0};
    EXPECT_EQ(sqlite3_decode_binary(nothing, out), 0);
}

TEST(DatabaseBinary, HolderConvertsBothWays) {
    CppSQLite3Binary binary;
    // Asking for 254 bytes sets the binary length to 254. The buffer returned has room for 260.
    unsigned char* buffer = binary.allocBuffer(254);
    std::memset(buffer, 0xab, 260);  // room for 260 bytes (the sanitizer checks the bound)
    EXPECT_EQ(binary.getBinaryLength(), 254);

    const Bytes data = allValues();
    // setBinary stores the raw bytes. getEncoded then gives the same 260-character text as the
    // encoding example.
    binary.setBinary(data.data(), static_cast<int>(data.size()));
    std::string encoded(reinterpret_cast<const char*>(binary.getEncoded()));
    EXPECT_EQ(encoded.size(), 260u);
    EXPECT_EQ(binary.getBinaryLength(), 256);
    EXPECT_EQ(0, std::memcmp(binary.getBinary(), data.data(), data.size()));

    CppSQLite3Binary other;
    // setEncoded stores the text as it is. getBinary and getBinaryLength decode it, giving 256
    // bytes.
    other.setEncoded(reinterpret_cast<const unsigned char*>(encoded.c_str()));
    EXPECT_STREQ(reinterpret_cast<const char*>(other.getEncoded()), encoded.c_str());
    EXPECT_EQ(other.getBinaryLength(), 256);
    EXPECT_EQ(0, std::memcmp(other.getBinary(), data.data(), data.size()));
    // Encoded again from the decoded bytes, in a buffer large enough for them.
    EXPECT_STREQ(reinterpret_cast<const char*>(other.getEncoded()), encoded.c_str());

    // clear empties the holder: length 0, and the encoded form of nothing is "x".
    other.clear();
    EXPECT_EQ(other.getBinaryLength(), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(other.getEncoded()), "x");

    // A hand-made text with an unusual offset decodes, and re-encodes without overflow.
    CppSQLite3Binary odd;
    // The first character is taken as the offset, so the two characters after it become two bytes.
    odd.setEncoded(reinterpret_cast<const unsigned char*>("'ab"));
    EXPECT_EQ(odd.getBinaryLength(), 2);
    // This re-encodes the two decoded bytes. The length stays 2.
    odd.getEncoded();
    EXPECT_EQ(odd.getBinaryLength(), 2);
}

TEST(DatabaseBinary, HolderErrors) {
    CppSQLite3Binary binary;
    // After escape byte 1 comes a 9, which the decoder refuses when getBinary is called.
    binary.setEncoded(
        reinterpret_cast<const unsigned char*>("\x05"
                                               "a\x01\x09"));
    expectDbError([&] { binary.getBinary(); }, 1000, layerMessage("Cannot decode binary"));
    expectDbError([&] { binary.allocBuffer(-1); }, 1000, layerMessage("Cannot allocate memory"));
    expectDbError([&] { binary.setBinary(reinterpret_cast<const unsigned char*>("ab"), -5); }, 1000,
                  layerMessage("Cannot allocate memory"));
    // After these failures the holder reports length 0.
    EXPECT_EQ(binary.getBinaryLength(), 0);
}

TEST_F(TempDbDir, BinaryValueStoredAsText) {
    CppSQLite3DB db;
    db.open(dbPath().c_str());
    db.execDML("create table b (v text)");
    const Bytes data = {0, '\'', 1, 39, 200, 0, 'z'};
    CppSQLite3Binary binary;
    binary.setBinary(data.data(), static_cast<int>(data.size()));
    CppSQLite3Buffer sql;
    // The encoded text contains no apostrophe, so plain %s inside the quotes is enough.
    db.execDML(sql.format("insert into b values ('%s')", binary.getEncoded()));

    CppSQLite3Query q = db.execQuery("select v from b");
    CppSQLite3Binary back;
    // The column gives back the encoded text, which the second holder decodes to the original 7
    // bytes, zeros and apostrophe included.
    back.setEncoded(reinterpret_cast<const unsigned char*>(q.fieldValue(0)));
    ASSERT_EQ(back.getBinaryLength(), static_cast<int>(data.size()));
    EXPECT_EQ(0, std::memcmp(back.getBinary(), data.data(), data.size()));
}

TEST(DatabaseBuffer, FormatsWithSQLiteQuoting) {
    CppSQLite3Buffer buffer;
    // %q doubles each apostrophe. %Q also adds the surrounding quotes and writes NULL for a null
    // pointer.
    EXPECT_STREQ(buffer.format("name='%q' n=%d", "l'euro", 7), "name='l''euro' n=7");
    EXPECT_STREQ(buffer.format("%Q and %Q", "a'b", static_cast<const char*>(nullptr)),
                 "'a''b' and NULL");
    buffer.clear();
    // A second clear on an empty buffer is allowed, and formatting a null format gives null.
    buffer.clear();
    EXPECT_EQ(buffer.format(nullptr), nullptr);
}
