// Flat reader of the utility INI: key finder, file size limits, mandatory keys and fallbacks.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/IniFlat.h"
#include "config/IniRicariche.h"
#include "support/test_home.h"

using Ini::Flat::argv_parse;
using testsupport::homeFile;
using testsupport::writeFile;

namespace {

// The flat reader tries this file first, and switches to ALT_INI when it is absent, empty, or 3000
// bytes or more, as the FileSizeLimits cases show.
const char* const MAIN_INI = "QX7_MU_ricariche.ini";
// The fallback file is held to the same limit: 2999 bytes are read and 3000 fail the whole read.
const char* const ALT_INI = "MU_ricariche.ini";

// The text in a heap block of exactly its length plus terminator, so that a read past the
// end is caught by the address sanitizer.
int parseExact(const std::string& text, const char* key, char* out, int outLen) {
    // Copying into a vector of exactly the text's length leaves no spare bytes after the
    // terminator, so a scan past it reaches the sanitizer and not stray memory.
    std::vector<char> block(text.begin(), text.end());
    block.push_back('\0');
    // The cases below expect three return codes: 1 for a value copied, 0 for a key that is absent
    // or has an empty value, and 8 for a value longer than outLen - 1.
    return argv_parse(block.data(), key, out, outLen);
}

// A key matches only exactly and by case, and only if '=' follows it at once. Leading blanks, tabs
// and empty lines are skipped. The value runs to the first CR or LF and keeps any later '='.
TEST(IniFlatArgvParse, FindsTheFirstMatchingLine) {
    // On a value that is too long, out still gets the first outLen - 1 characters and a
    // terminator. For example, YES with outLen 3 yields YE and returns 8, and with outLen 1 only
    // the terminator fits.
    const struct {
        const char* text;
        const char* key;
        int outLen;
        int result;
        const char* value;
    } cases[] = {
        {"DEBUG=Y\nDEBUG=N\n", "DEBUG", 3, 1, "Y"},  // first occurrence wins
        {"DEBUGX=Y\n", "DEBUG", 3, 0, ""},
        {"XDEBUG=Y\n", "DEBUG", 3, 0, ""},
        {"   \tDEBUG=Y\n", "DEBUG", 3, 1, "Y"},   // indentation skipped
        {"\n\n  \nDEBUG=Y", "DEBUG", 3, 1, "Y"},  // blank lines skipped
        {"DEBUG =Y\n", "DEBUG", 3, 0, ""},        // blank before '='
        {"DEBUG= Y\n", "DEBUG", 3, 1, " Y"},      // blank after '=' kept
        {"debug=Y\n", "DEBUG", 3, 0, ""},
        {"#DEBUG=Y\n", "DEBUG", 3, 0, ""},
        {"DEBUG\\=Y\n", "DEBUG", 3, 0, ""},
        {"NOEQUALS\nDEBUG=Y\n", "DEBUG", 3, 1, "Y"},  // a line without '=' hides nothing
        {"DEBUG=YES\n", "DEBUG", 3, 8, "YE"},         // too long
        {"DEBUG=YE", "DEBUG", 3, 1, "YE"},            // exactly outLen-1 at the end
        {"DEBUG=YE\r\n", "DEBUG", 3, 1, "YE"},
        {"DEBUG=", "DEBUG", 3, 0, ""},              // "KEY=" at the very end: absent
        {"DEBUG=\nDEBUG=Y\n", "DEBUG", 3, 1, "Y"},  // empty value: absent on its line
        {"DEBUG=\r\n", "DEBUG", 3, 0, ""},
        {"DATI_CLIENTE=Neg. 1 a=b\r\nX=1", "DATI_CLIENTE", 30, 1, "Neg. 1 a=b"},
        {"A=1\nB=2\rC=3", "B", 10, 1, "2"},
        {"", "DEBUG", 3, 0, ""},
        {"DEBUG=Y", "DEBUG", 1, 8, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char out[64];
        // Zeroing out first keeps the expected empty string valid for the absent cases, whether or
        // not argv_parse touches out on a miss.
        std::memset(out, 0, sizeof out);
        EXPECT_EQ(parseExact(c.text, c.key, out, c.outLen), c.result);
        EXPECT_STREQ(out, c.value);
    }
}

TEST(IniFlatArgvParse, NeverWritesPastOutLen) {
    char out[8];
    std::memset(out, 'Z', sizeof out);
    EXPECT_EQ(parseExact("KEY=ABCDEFGHIJ\n", "KEY", out, 4), 8);
    EXPECT_STREQ(out, "ABC");
    // With outLen 4 the copy stops at ABC with its terminator in out[3], so out[4] to out[7] must
    // still hold the Z filler.
    for (int i = 4; i < 8; ++i) EXPECT_EQ(out[i], 'Z') << i;
}

class IniFlatRead : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::resetHome();
        ricariche("IP1=10.0.0.1\nPORT1=7001\nENC_KEY=0123456789abcdef0123456789abcdef\n");
    }

    // Reads the utility INI through the key table, as start-up does before the flat reader.
    static void ricariche(const std::string& content) {
        writeFile(homeFile("keys.ini"), content);
        ASSERT_TRUE(Ini::Ricariche::leggiIni(homeFile("keys.ini")));
    }

    static int readFlat(const std::string& content) {
        writeFile(homeFile(MAIN_INI), content);
        // leggiIni takes no path, so writing MAIN_INI into the test home is what puts this content
        // in front of it.
        return Ini::Flat::leggiIni();
    }
};

// These are both mandatory keys. MandatoryKeys shows that a read fails without a non-empty
// DATI_CLIENTE or without a DEBUG value of at most two characters.
const std::string BASE = "DATI_CLIENTE=Negozio 1\nDEBUG=Y\n";

// Builds text of exactly size bytes: head, then PAD=, then a run of x, then a newline. For
// example, a 20-byte head and size 30 give 24 bytes, then 5 x and the newline, so size must be at
// least the head length plus 5.
std::string ofSize(const std::string& head, size_t size) {
    std::string text = head + "PAD=";
    text.append(size - text.size() - 1, 'x');
    return text + "\n";
}

TEST_F(IniFlatRead, FileSizeLimits) {
    const struct {
        // A size of -1 writes no file, and 0 or 1 write that many newlines.
        int mainSize;  // -1: no file
        int altSize;
        int result;
        const char* cliente;
    } cases[] = {
        {2999, -1, 1, "main"},
        {3000, -1, 0, ""},
        {3000, 2999, 1, "alt"},
        {3000, 3000, 0, ""},
        {-1, 200, 1, "alt"},
        {0, 200, 1, "alt"},
        {1, 200, 0, ""},  // one byte is a usable file,
                          // without the mandatory keys
        {-1, -1, 0, ""},
        {-1, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mainSize << "/" << c.altSize);
        // Both files are removed each round, so a file left by an earlier case cannot be the one
        // read.
        std::remove(homeFile(MAIN_INI).c_str());
        std::remove(homeFile(ALT_INI).c_str());
        // Larger files carry DATI_CLIENTE set to who, so datiCliente tells which file was read.
        // Sizes 0 and 1 hold only newlines, which ofSize cannot produce.
        const auto make = [](int size, const char* who) -> std::string {
            if (size <= 1) return std::string(static_cast<size_t>(size), '\n');
            return ofSize(std::string("DATI_CLIENTE=") + who + "\nDEBUG=N\n",
                          static_cast<size_t>(size));
        };
        if (c.mainSize >= 0) writeFile(homeFile(MAIN_INI), make(c.mainSize, "main"));
        if (c.altSize >= 0) writeFile(homeFile(ALT_INI), make(c.altSize, "alt"));
        EXPECT_EQ(Ini::Flat::leggiIni(), c.result);
        // A failed read shows an empty datiCliente even right after a case that set it.
        EXPECT_STREQ(datiCliente, c.cliente);
    }
}

TEST_F(IniFlatRead, MandatoryKeys) {
    // The last two cases bound DATI_CLIENTE: 29 characters are read, while 30 fail the read.
    const struct {
        const char* content;
        int result;
        bool debug;
    } cases[] = {
        {"DATI_CLIENTE=A\nDEBUG=Y\n", 1, true},
        {"DATI_CLIENTE=A\nDEBUG=y\n", 1, true},
        {"DATI_CLIENTE=A\nDEBUG=N\n", 1, false},
        {"DATI_CLIENTE=A\nDEBUG= Y\n", 1, false},
        {"DATI_CLIENTE=A\nDEBUG=Y\nDEBUG=N\n", 1, true},
        {"DATI_CLIENTE=A\nDEBUG=N\nDEBUG=Y\n", 1, false},
        {"DATI_CLIENTE=A\nDEBUG=YES\n", 0, false},  // too long: the read fails
        {"DATI_CLIENTE=A\nDEBUGX=Y\n", 0, false},
        {"DATI_CLIENTE=A\nDEBUG=", 0, false},
        {"DEBUG=Y\n", 0, false},
        {"DATI_CLIENTE=\nDEBUG=Y\n", 0, false},
        {"DATI_CLIENTE=123456789012345678901234567890\nDEBUG=Y\n", 0, false},
        {"DATI_CLIENTE=12345678901234567890123456789\nDEBUG=Y\n", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(readFlat(c.content), c.result);
        // _debug_file is true only when the first DEBUG value is Y or y, and every failing case
        // leaves it false.
        EXPECT_EQ(_debug_file, c.debug);
    }
}

TEST_F(IniFlatRead, AFailedReadLeavesTheLaterKeysAtZero) {
    // DEBUG=YES fails the read, yet tcp_tmo already holds 800 and tcp_rcvtmo its default 30. The
    // provider, the log rotation flag and the algorithm stay zero or empty.
    EXPECT_EQ(readFlat("TCP_TMO=800\nDATI_CLIENTE=A\nDEBUG=YES\nPROV=P\nROTATELOGS=Y\n"), 0);
    EXPECT_EQ(tcp_tmo, 800);
    EXPECT_EQ(tcp_rcvtmo, 30);
    EXPECT_STREQ(SERVICE_PROVIDER_GIFT, "");
    EXPECT_FALSE(_rotate_logs);
    EXPECT_STREQ(ENCRYPTION_ALGO, "");
}

TEST_F(IniFlatRead, DefaultsWhenOnlyTheMandatoryKeysAreSet) {
    // With only BASE, each value comes either from a built-in default or from the fixture's key
    // table. The new-protocol address and port come from IP1 and PORT1, and Enc_Key_gift comes
    // from ENC_KEY, while the _BU pair has no fallback.
    ASSERT_EQ(readFlat(BASE), 1);
    EXPECT_EQ(tcp_tmo, 5000);
    EXPECT_EQ(tcp_rcvtmo, 30);
    EXPECT_STREQ(datiCliente, "Negozio 1");
    EXPECT_FALSE(_rotate_logs);
    EXPECT_STREQ(ENCRYPTION_ALGO, "TDES");
    EXPECT_STREQ(ENCRYPTION_ALGO_GIFT, "TDES");
    EXPECT_STREQ(SERVICE_PROVIDER_GIFT, "EURONET");
    EXPECT_STREQ(Enc_Key_gift, "0123456789abcdef0123456789abcdef");
    EXPECT_STREQ(PELVORIA_BUONO, "");
    EXPECT_STREQ(BUONO_SERVICE_PROVIDER, "");
    EXPECT_STREQ(PROVIDER_ACT, "");
    EXPECT_STREQ(IP_SERVER_NEW_PROTOCOL_EN, "10.0.0.1");
    EXPECT_EQ(PORTA_SERVER_NEW_PROTOCOL_EN, 7001);
    EXPECT_STREQ(IP_SERVER_NEW_PROTOCOL_EN_BU, "");
    EXPECT_EQ(PORTA_SERVER_NEW_PROTOCOL_EN_BU, 0);
}

TEST_F(IniFlatRead, ValuesAndTheirLimits) {
    // key32 is the longest ENC_KEY_GIFT that is kept, and one more character falls back to the key
    // table. long49 is the longest port text read, with its value capped at INT_MAX, while 50
    // digits fall back to PORT1.
    const std::string key32(32, 'a');
    const std::string long49(49, '7');
    // Values that are too long act as absent: TCP_TMO stays 5000 past four characters, and
    // PELVORIA_BUONO stays empty past 19. A non-numeric TCP_TMO reads 0. ENCRYPTION_ALGO becomes
    // DES unless it is exactly TDES, and ENCRYPTION_ALGO_GIFT copies it when it is absent or too
    // long.
    const struct {
        std::string lines;
        const char* global;  // checked global, by name
        std::string value;
    } cases[] = {
        {"TCP_TMO=800\n", "tcp_tmo", "800"},
        {"TCP_TMO=10000\n", "tcp_tmo", "5000"},  // five characters: too long
        {"TCP_TMO=abc\n", "tcp_tmo", "0"},
        {"TCP_TMO=\n", "tcp_tmo", "5000"},
        {"TCP_RCVTMO=45\r\n", "tcp_rcvtmo", "45"},
        {"ROTATELOGS=y\n", "rotate", "1"},
        {"ROTATELOGS=YES\n", "rotate", "0"},
        {"ENCRYPTION_ALGO=DES\n", "algo", "DES"},
        {"ENCRYPTION_ALGO=tdes\n", "algo", "DES"},
        {"ENCRYPTION_ALGO=TDES\r\n", "algo", "TDES"},
        {"ENCRYPTION_ALGO=tdes\n", "algoGift", "DES"},
        {"ENCRYPTION_ALGO=TDESTDESTDES\n", "algo", "TDES"},  // too long: absent
        {"ENCRYPTION_ALGO_GIFT=DES\n", "algoGift", "DES"},
        {"ENCRYPTION_ALGO=DES\nENCRYPTION_ALGO_GIFT=ABCDEFGHIJ\n", "algoGift", "DES"},
        {"ENCRYPTION_ALGO_GIFT=ABCDEFGHI\n", "algoGift", "ABCDEFGHI"},
        {"PROV=STORE2GIFT\n", "prov", "STORE2GIFT"},
        {"PROV=" + std::string(50, 'p') + "\n", "prov", "EURONET"},
        {"ENC_KEY_GIFT=" + key32 + "\n", "encKeyGift", key32},
        {"ENC_KEY_GIFT=" + key32 + "b\n", "encKeyGift", "0123456789abcdef0123456789abcdef"},
        {"PELVORIA_BUONO=" + std::string(19, 'b') + "\n", "buono", std::string(19, 'b')},
        {"PELVORIA_BUONO=" + std::string(20, 'b') + "\n", "buono", ""},
        {"BUONO_SERVICE=EDENRED\n", "buonoService", "EDENRED"},
        {"PROVIDER_PROD_ATTIVAZIONE=TSP\n", "providerAct", ""},
        {"IP_SERVER_NEW_PROTOCOL_EN=192.168.100.200\n", "ipNew", "192.168.100.200"},
        {"IP_SERVER_NEW_PROTOCOL_EN=192.168.100.2001\n", "ipNew", "10.0.0.1"},
        {"IP_SERVER_NEW_PROTOCOL_EN=\n", "ipNew", "10.0.0.1"},
        {"PORTA_SERVER_NEW_PROTOCOL_EN=9100\n", "portNew", "9100"},
        {"PORTA_SERVER_NEW_PROTOCOL_EN=" + long49 + "\n", "portNew", std::to_string(INT_MAX)},
        {"PORTA_SERVER_NEW_PROTOCOL_EN=" + long49 + "7\n", "portNew", "7001"},
        {"IP_SERVER_NEW_PROTOCOL_EN_BU=10.9.9.9\n", "ipNewBu", "10.9.9.9"},
        {"IP_SERVER_NEW_PROTOCOL_EN_BU=192.168.100.2001\n", "ipNewBu", ""},
        {"PORTA_SERVER_NEW_PROTOCOL_EN_BU=9200\n", "portNewBu", "9200"},
        {"PORTA_SERVER_NEW_PROTOCOL_EN_BU=-1\n", "portNewBu", "-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        // Each case sits on top of BASE, because a read missing the mandatory keys fails and would
        // leave the globals unset.
        ASSERT_EQ(readFlat(BASE + c.lines), 1);
        // global names the variable to compare, so one table covers ints, flags and strings. A
        // name that matches no branch leaves got empty.
        const std::string g = c.global;
        std::string got;
        if (g == "tcp_tmo")
            got = std::to_string(tcp_tmo);
        else if (g == "tcp_rcvtmo")
            got = std::to_string(tcp_rcvtmo);
        else if (g == "rotate")
            got = _rotate_logs ? "1" : "0";
        else if (g == "algo")
            got = ENCRYPTION_ALGO;
        else if (g == "algoGift")
            got = ENCRYPTION_ALGO_GIFT;
        else if (g == "prov")
            got = SERVICE_PROVIDER_GIFT;
        else if (g == "encKeyGift")
            got = Enc_Key_gift;
        else if (g == "buono")
            got = PELVORIA_BUONO;
        else if (g == "buonoService")
            got = BUONO_SERVICE_PROVIDER;
        else if (g == "providerAct")
            got = PROVIDER_ACT;
        else if (g == "ipNew")
            got = IP_SERVER_NEW_PROTOCOL_EN;
        else if (g == "portNew")
            got = std::to_string(PORTA_SERVER_NEW_PROTOCOL_EN);
        else if (g == "ipNewBu")
            got = IP_SERVER_NEW_PROTOCOL_EN_BU;
        else if (g == "portNewBu")
            got = std::to_string(PORTA_SERVER_NEW_PROTOCOL_EN_BU);
        EXPECT_EQ(got, c.value) << g;
    }
}

TEST_F(IniFlatRead, FallbacksFromTheKeyTableRespectTheGlobalsSizes) {
    // A new key table replaces the fixture's one. Without IP1 and PORT1 the fallbacks come from
    // the KESTRAMU keys, and values too long for the globals end up empty, not truncated.
    ricariche("IP_KESTRAMU=host.example.local\nPORT_KESTRAMU=7002\nENC_KEY=" +
              std::string(33, 'k') + "\n");
    ASSERT_EQ(readFlat(BASE), 1);
    EXPECT_STREQ(IP_SERVER_NEW_PROTOCOL_EN, "");  // 18 characters do not fit in 16 bytes
    EXPECT_EQ(PORTA_SERVER_NEW_PROTOCOL_EN, 7002);
    EXPECT_STREQ(Enc_Key_gift, "");  // 33 characters do not fit in 33 bytes

    // This table lacks a port and ENC_KEY, so the key table's missing-key values -999 and errrrr
    // reach the globals unchanged.
    ricariche("IP_KESTRAMU=10.0.0.2\n");
    ASSERT_EQ(readFlat(BASE), 1);
    EXPECT_STREQ(IP_SERVER_NEW_PROTOCOL_EN, "10.0.0.2");
    EXPECT_EQ(PORTA_SERVER_NEW_PROTOCOL_EN, -999);
    EXPECT_STREQ(Enc_Key_gift, "errrrr");
}

TEST_F(IniFlatRead, FallbackWithoutTheKeyTableFailsTheRead) {
    // The failed load discards the table the fixture loaded, so a read that needs any fallback
    // fails. Setting the three fallback keys in the file itself avoids the fallbacks, and the read
    // succeeds.
    EXPECT_FALSE(Ini::Ricariche::leggiIni(homeFile("absent.ini")));
    EXPECT_EQ(readFlat(BASE), 0);
    EXPECT_EQ(readFlat(BASE + "ENC_KEY_GIFT=k\nIP_SERVER_NEW_PROTOCOL_EN=h\n"
                              "PORTA_SERVER_NEW_PROTOCOL_EN=1\n"),
              1);
}

}  // namespace
