// Single-DES message ciphers (upper-case hexadecimal, zero padding) and hex_to_char.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "crypto/des_oracle.h"
#include "hostlink/MessageDes.h"
#include "hostlink/host_log_capture.h"

namespace {

// The key as the hexadecimal text the routines take. KEY_BYTES is the same key as 8 raw bytes, the
// form the reference implementation takes.
const char KEY_TEXT[] = "133457799BBCDFF1";
const std::string KEY_BYTES("\x13\x34\x57\x79\x9B\xBC\xDF\xF1", 8);
// The only log line a refused decipher may produce, captured with its level letter.
const std::string REFUSED = "W Errore decifratura messaggio";

// A caller's buffer with a guard zone after its size, to see any write past it.
class Guarded {
  public:
    // The buffer holds size bytes plus 64 guard bytes, all set to fill. Routines may use only the
    // first size bytes.
    explicit Guarded(size_t size, char fill = '#') : size_(size), buf_(size + GUARD, fill) {}
    char* data() { return buf_.data(); }
    std::string text() const { return std::string(buf_.data()); }
    // True when no byte past the caller's size has changed.
    bool guardIntact(char fill = '#') const {
        for (size_t i = size_; i < buf_.size(); ++i)
            if (buf_[i] != fill) return false;
        return true;
    }

  private:
    static const size_t GUARD = 64;
    size_t size_;
    std::vector<char> buf_;
};

std::string encryptDes(const std::string& plain) {
    std::vector<char> in(plain.begin(), plain.end());
    in.push_back('\0');
    // sizeof includes the terminator, so the key copy is 17 bytes, ending in a zero.
    std::vector<char> key(KEY_TEXT, KEY_TEXT + sizeof KEY_TEXT);
    // A text of n bytes pads to at most n + 7 bytes, which is 2n + 14 digits; 17 more leaves room
    // for the terminator. For n = 9 the cipher is 32 digits in a 35-byte buffer.
    std::vector<char> out(2 * plain.size() + 17, '\0');
    int n = CryptDes(in.data(), static_cast<int>(plain.size()), key.data(), out.data());
    // The returned count must equal the number of digits written before the terminator.
    EXPECT_EQ(static_cast<size_t>(n), std::strlen(out.data()));
    return out.data();
}

}  // namespace

// hex_to_char writes one byte per digit pair and never terminates its output. It lower-cases the
// input pairs in place and returns out when every pair converted. At the first bad character it
// stops and returns a pointer to an empty text instead. An odd last digit fails because it is
// paired with the terminator.
TEST(HexToChar, ConvertsPairsLowersItsInputAndStopsAtTheFirstBadCharacter) {
    struct Case {
        const char* hex;
        const char* bytes;  // written, as hexadecimal
        bool whole;
        const char* hexAfter;
    } cases[] = {
        {"0A1f", "0a1f", true, "0a1f"},
        {"", "", true, ""},
        {"ABCDEF09", "abcdef09", true, "abcdef09"},
        {"0A1fzz33", "0a1f", false, "0a1fzz33"},
        {"0A1", "0a", false, "0a1"},  // the terminator after an odd digit ends it
        {"G0", "", false, "G0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        std::string hex = c.hex;
        char out[16];
        // Prefilled with '#' so the byte after the last written one shows whether a terminator was
        // added.
        std::memset(out, '#', sizeof out);
        const char* result = hex_to_char(&hex[0], out);
        size_t written = std::strlen(c.bytes) / 2;
        // Compares the bytes written, rendered as lower-case hexadecimal, with the expected bytes.
        EXPECT_EQ(desoracle::hex(std::string(out, written), false), c.bytes);
        EXPECT_EQ(out[written], '#');  // not terminated
        if (c.whole) {
            EXPECT_EQ(result, out);
        } else {
            EXPECT_NE(result, out);
            EXPECT_STREQ(result, "");
        }
        // The input is left lower-cased only up to the point where conversion stopped.
        EXPECT_EQ(hex, c.hexAfter);
    }
}

TEST(SingleDes, EnciphersInUpperCaseWithZeroPaddingAsOpenSsl) {
    struct Case {
        std::string plain;
        size_t digits;
    } cases[] = {
        {std::string("\x01\x23\x45\x67\x89\xAB\xCD\xEF", 8), 16},
        {"12345678", 16},
        {"123456789", 32},
        {"A", 16},
        {std::string(100, 'x'), 208},
        {std::string(DES_MAX_PLAIN, 'm'), 9984},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain.size());
        // Pads to the next multiple of 8 with zero bytes. For example, 9 bytes take 7 zeros, while
        // 8 bytes take none because of the outer % 8.
        std::string padded = c.plain + std::string((8 - c.plain.size() % 8) % 8, '\0');
        std::string expected = desoracle::hex(desoracle::desEncrypt(KEY_BYTES, padded), true);
        std::string got = encryptDes(c.plain);
        EXPECT_EQ(got.size(), c.digits);
        EXPECT_EQ(got, expected);
    }
    EXPECT_EQ(encryptDes(std::string("\x01\x23\x45\x67\x89\xAB\xCD\xEF", 8)), "85E813540F0AB405");
}

TEST(SingleDes, EnCryptDesTakesTheWholeTextAndKeepsTheCallersTexts) {
    // EnCryptDes takes the length from strlen rather than from a count.
    char plain[] = "123456789";
    // The key digits are read regardless of case.
    char key[] = "133457799bbcdff1";  // lower-case key, same key bytes
    char out[64];
    EXPECT_EQ(EnCryptDes(plain, key, out), 32);
    EXPECT_EQ(std::string(out), encryptDes("123456789"));
    EXPECT_STREQ(key, "133457799bbcdff1");
    EXPECT_STREQ(plain, "123456789");
    // The second block is the ninth character and seven zero bytes.
    EXPECT_EQ(
        std::string(out + 16),
        desoracle::hex(desoracle::desEncrypt(KEY_BYTES, std::string("9\0\0\0\0\0\0\0", 8)), true));

    char empty[] = "";
    std::strcpy(out, "keep");
    // An empty text returns 0 and leaves an empty output rather than the old contents.
    EXPECT_EQ(EnCryptDes(empty, key, out), 0);
    EXPECT_STREQ(out, "");
}

TEST(SingleDes, CryptDesStopsAtAZeroByteButCountsTheLength) {
    char plain[] = "AB\0CDEFGHIJ";
    char key[] = "133457799BBCDFF1";
    char out[64];
    // The length 10 is honoured, so 10 bytes make two blocks and 32 digits. The bytes after the
    // zero at index 2 are treated as zeros, which gives the same cipher as "AB" followed by eight
    // zeros.
    EXPECT_EQ(CryptDes(plain, 10, key, out), 32);
    EXPECT_EQ(std::string(out), encryptDes(std::string("AB\0\0\0\0\0\0\0\0", 10)));
}

TEST(SingleDes, RefusedKeysAndLengthsLeaveTheOutputUntouched) {
    std::string longText(DES_MAX_PLAIN + 1, 'z');
    struct Case {
        const char* label;
        const char* key;
        // This marker is only a case selector; it is never passed as a length.
        int len;  // -2: the whole long text through EnCryptDes
    } cases[] = {
        {"15-character key", "133457799BBCDFF", 3},
        {"key with a non-hexadecimal digit", "13345779ZBBCDFF1", 3},
        {"longer than the buffer (CryptDes)", KEY_TEXT, DES_MAX_PLAIN + 1},
        {"negative length", KEY_TEXT, -1},
        {"longer than the buffer (EnCryptDes)", KEY_TEXT, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<char> key(c.key, c.key + std::strlen(c.key) + 1);
        // A 16-byte output is too short for most of these ciphers, so any write past it would show
        // in the guard.
        Guarded out(16);
        std::strcpy(out.data(), "keep");
        int n = c.len == -2 ? EnCryptDes(&longText[0], key.data(), out.data())
                            : CryptDes(&longText[0], c.len, key.data(), out.data());
        EXPECT_EQ(n, 0);
        // Every refusal returns 0 and leaves both the output and the guard exactly as they were.
        EXPECT_EQ(out.text(), "keep");
        EXPECT_TRUE(out.guardIntact());
    }
}

TEST(SingleDes, DecipheringRestoresTheTextInEitherCaseAndKeepsTheCallersTexts) {
    // Both decipher routines must give the same results on texts within DES_MAX_PLAIN.
    for (auto decipher : {DeCryptDES, DeCryptDES_v2}) {
        for (const std::string& plain :
             {std::string("1"), std::string("abcdefg"), std::string("12345678"),
              std::string("123456789"), std::string(DES_MAX_PLAIN, 'q')}) {
            SCOPED_TRACE(plain.size());
            for (bool lower : {false, true}) {
                std::string hex = encryptDes(plain);
                if (lower)
                    for (char& ch : hex) ch = static_cast<char>(std::tolower(ch));
                const std::string hexBefore = hex;
                // A mixed-case key must name the same key bytes as the upper-case text used to
                // encipher.
                char key[] = "133457799bBcDfF1";
                // Sized for the padded clear bytes plus a terminator.
                std::vector<char> out(hex.size() / 2 + 1, '#');
                EXPECT_EQ(decipher(&hex[0], key, out.data()), 1);
                // Compared up to the first zero byte, so the zero padding does not take part.
                EXPECT_EQ(std::string(out.data()), plain);
                EXPECT_EQ(hex, hexBefore);
                EXPECT_STREQ(key, "133457799bBcDfF1");
            }
        }
    }
}

TEST(SingleDes, DeciphersWhatOpenSslEnciphers) {
    std::string plain = "ESITO;OK;0000123;";
    // Pads with zeros exactly as the routines under test do, so that the reference cipher matches
    // theirs.
    plain += std::string((8 - plain.size() % 8) % 8, '\0');
    std::string hex = desoracle::hex(desoracle::desEncrypt(KEY_BYTES, plain), true);
    char key[] = "133457799BBCDFF1";
    char out[64];
    EXPECT_EQ(DeCryptDES(&hex[0], key, out), 1);
    EXPECT_STREQ(out, "ESITO;OK;0000123;");
}

TEST(SingleDes, DecipheringRefusesTextsOutsideItsLimits) {
    auto digits = [](size_t n) { return std::string(n, 'A'); };
    struct Case {
        const char* label;
        bool v2;
        std::string hex;
        int result;
        bool warned;
    } cases[] = {
        {"empty text", false, "", 1, false},
        {"one digit", false, "A", 0, true},
        {"15 digits", false, digits(15), 0, true},
        {"16 digits", false, digits(16), 1, false},
        {"a block and a partial one", false, digits(20), 1, false},
        {"9984 digits", false, digits(DES_MAX_HEX), 1, false},
        {"9985 digits", false, digits(DES_MAX_HEX + 1), 0, true},
        {"9984 digits (v2)", true, digits(DES_MAX_HEX), 1, false},
        {"10000 digits (v2)", true, digits(DES_V2_MAX_HEX), 1, false},
        {"10001 digits (v2)", true, digits(DES_V2_MAX_HEX + 1), 0, true},
        {"20000 digits (v2)", true, digits(20000), 0, true},
        {"not hexadecimal", false, "0123456789ABCDEG", 0, true},
        {"not hexadecimal (v2)", true, "0123456789ABCDEF01234x", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        logtest::HostLogCapture log;
        std::string hex = c.hex;
        char key[] = "133457799BBCDFF1";
        // Sized for the largest output that DeCryptDES_v2 accepts, so only a write past that limit
        // reaches the guard.
        Guarded out(DES_V2_MAX_HEX / 2 + 1);
        int n =
            c.v2 ? DeCryptDES_v2(&hex[0], key, out.data()) : DeCryptDES(&hex[0], key, out.data());
        EXPECT_EQ(n, c.result);
        if (n == 0) {
            // A refused text leaves an empty output, unlike a refused key, which leaves the output
            // untouched.
            EXPECT_EQ(out.text(), "");
        }
        EXPECT_TRUE(out.guardIntact());
        // The caller's hexadecimal text must come back unchanged, whether it was accepted or
        // refused.
        EXPECT_EQ(hex, c.hex);
        // A refusal logs exactly one warning, and success logs nothing.
        EXPECT_EQ(log.lines(),
                  c.warned ? std::vector<std::string>{REFUSED} : std::vector<std::string>{});
    }
}

TEST(SingleDes, DecipheringWithARefusedKeyLeavesTheOutputUntouchedAndWarnsNothing) {
    logtest::HostLogCapture log;
    char hex[] = "85E813540F0AB405";
    char shortKey[] = "133457799BBCDFF";
    char out[32] = "keep";
    // A 15-character key is refused before any output is written and before any warning is logged.
    EXPECT_EQ(DeCryptDES(hex, shortKey, out), 0);
    EXPECT_EQ(DeCryptDES_v2(hex, shortKey, out), 0);
    EXPECT_STREQ(out, "keep");
    EXPECT_TRUE(log.lines().empty());
}

// Cash-register connections are served by parallel threads: each call must encipher and
// decipher under its own key, whatever the other threads do at the same moment.
TEST(SingleDes, ThreadsWithDifferentKeysDoNotMixTheirKeys) {
    const char* const keys[] = {"133457799BBCDFF1", "0E329232EA6D0D73", "FEDCBA9876543210",
                                "A1B2C3D4E5F60718"};
    const std::string plain(400, 'P');
    std::vector<std::string> expected;
    for (const char* k : keys) {
        // bytesOf turns the hexadecimal key text into the 8 raw bytes the reference takes. The
        // expected ciphers are computed once, before any thread starts.
        expected.push_back(
            desoracle::hex(desoracle::desEncrypt(testsupport::bytesOf(k), plain), true));
    }
    // Atomic because all threads increment it at the same time.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < expected.size(); ++t) {
        threads.emplace_back([&, t] {
            std::vector<char> in(plain.begin(), plain.end());
            in.push_back('\0');
            // 16 key digits plus the terminator.
            std::vector<char> key(keys[t], keys[t] + 17);
            std::vector<char> out(2 * plain.size() + 17);
            std::vector<char> clear(plain.size() + 1);
            // Many rounds per thread make it likely that the calls of different threads overlap.
            for (int round = 0; round < 2000; ++round) {
                CryptDes(in.data(), static_cast<int>(plain.size()), key.data(), out.data());
                // Compares the expected cipher with the terminated output of this round.
                if (expected[t] != out.data()) ++wrong;
                if (DeCryptDES(out.data(), key.data(), clear.data()) != 1 ||
                    plain != clear.data()) {
                    ++wrong;
                }
            }
        });
    }
    // Joining every thread before the check ensures that all rounds have been counted.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
