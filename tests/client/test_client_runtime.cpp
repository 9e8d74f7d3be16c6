// Client runtime: KEY=VALUE scan, INI flags, library log lines (card numbers masked), reply fields,
// hexadecimal decoding, product-code mapping, the ticket and the process list text.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "client/client_test_util.h"
#include "client/common/ClientIni.h"
#include "client/common/ClientLog.h"
#include "client/common/ClientProfile.h"
#include "client/common/ClientRequest.h"
#include "client/common/ClientText.h"
#include "client/common/ServerProcess.h"
#include "client/log_pattern.h"
#include "pelvoria_config.h"
#include "support/cash_register.h"
#include "support/test_home.h"

using clienttest::homeText;
using clienttest::today;
using testsupport::homeFile;
using testsupport::withChecksum;
using testsupport::writeFile;

namespace {

// A library's runtime with flags of its own, as a freshly loaded library has them, its `path` on
// this process's working directory.
struct Runtime {
    explicit Runtime(const client::ClientProfile& profile)
        : ctx{profile, dir.c_str(), "2.0.2.4", debugFile, iniRead, &mapping} {}
    const std::string dir = testsupport::home();
    bool debugFile = false;
    bool iniRead = false;
    // mapping is handed to ctx by address; every other input is given by value or as a field.
    int mapping = 0;
    client::ClientContext ctx;
};

class ClientRuntimeTest : public ::testing::Test {
  protected:
    void SetUp() override { testsupport::resetHome(); }
    void TearDown() override { testsupport::resetHome(); }
};

}  // namespace

TEST(KeyValueScan, FindsValuesByTheLineRules) {
    struct Case {
        const char* text;
        const char* key;
        int max;
        int result;
        const char* value;
    };
    // A 50-character key is one more than the 49 a key may have, so such a line can never match.
    const std::string longKey(50, 'K');
    const std::string longKeyLine = longKey + "=1\n";
    // The result is 1 when a value is found and 0 when it is absent. A value longer than max - 1
    // gives 8 and keeps its first max - 1 characters, so "YES" with max 3 gives "YE".
    const std::vector<Case> cases = {
        {"DEBUG=Y\n", "DEBUG", 3, 1, "Y"},
        {"A=1\nDEBUG=y", "DEBUG", 3, 1, "y"},               // last line without line end
        {"A=1\r\nDEBUG=N\r\nB=2\r\n", "DEBUG", 3, 1, "N"},  // CR LF lines
        {"\n\n   \tDEBUG=Y\n", "DEBUG", 3, 1, "Y"},         // empty lines and indentation
        {"DEBUG = Y\n", "DEBUG", 3, 0, ""},                 // blanks around '=' belong to key
        {"DEBUG= Y\n", "DEBUG", 3, 1, " Y"},                // ... or to the value
        {"debug=Y\n", "DEBUG", 3, 0, ""},                   // case matters
        {"DEBUGX=Y\nDEBU=Y\n", "DEBUG", 3, 0, ""},          // length matters
        {"DEBUG=Y\nDEBUG=N\n", "DEBUG", 3, 1, "Y"},         // the first entry wins
        {"DEBUG=YES\n", "DEBUG", 3, 8, "YE"},               // too long: first max - 1
        {"DEBUG=YE\n", "DEBUG", 3, 1, "YE"},                // exactly max - 1 fits
        {"DEBUG=YE", "DEBUG", 3, 1, "YE"},                  // ... also at the end of the text
        {"DEBUG\nDEBUG=Y\n", "DEBUG", 3, 1, "Y"},           // a line without '=' is skipped
        {"A\\B=1\n", "A\\B", 3, 0, ""},                     // a backslash never matches
        {"DEBUG=\nDEBUG=Y\n", "DEBUG", 3, 0, ""},           // empty value: absent
        {"K=a=b c\n", "K", 10, 1, "a=b c"},                 // '=' and blanks inside a value
        {longKeyLine.c_str(), longKey.c_str(), 3, 0, ""},   // key over 49 characters
        {"", "DEBUG", 3, 0, ""},
    };
    for (const Case& c : cases) {
        // The value buffer starts zeroed, so "" is what STREQ sees when nothing is written.
        char value[16] = {};
        EXPECT_EQ(client::scanKeyValue(c.text, c.key, value, c.max), c.result) << c.text;
        EXPECT_STREQ(value, c.value) << c.text;
    }
}

TEST(KeyValueScan, LeavesTheBufferUntouchedWhenNotFound) {
    char value[8] = "keep";
    // A key that is not found must not touch the buffer at all, not even to clear it.
    EXPECT_EQ(client::scanKeyValue("OTHER=1\n", "DEBUG", value, 3), 0);
    EXPECT_STREQ(value, "keep");
}

TEST_F(ClientRuntimeTest, IniFlagsFollowTheFileOfEachLibrary) {
    struct Case {
        const char* label;
        const client::ClientProfile* profile;
        std::vector<std::pair<std::string, std::string>> files;
        int result;
        bool debug;
        int mapping;
        std::string console;
    };
    const std::string big(1024, '#');
    // Eight bytes of "DEBUG=Y\n" plus 1015 '#' make 1023 bytes, which is accepted; the 1024 bytes
    // of big are reported as 0 bytes.
    const std::string fits = "DEBUG=Y\n" + std::string(1023 - 8, '#');
    const std::string home = testsupport::home();
    const auto& k = client::kKelsidProfile;
    const auto& v = client::kVantorProfile;
    // libkelsid reads only EMV_didazizo.ini, and its messages have no line ends. libvantor tries
    // QX7_MU_ricariche.ini first, falls back to MU_ricariche.ini when the first is too big or
    // empty, and wraps its messages in line ends. Leading digits of COD_EAN_MAPPING become the
    // number, so "12ab" gives 12 and "x" gives 0. A missing or 9-digit mapping is reported but
    // still returns 1 with mapping 0, while a missing DEBUG returns 0.
    const std::vector<Case> cases = {
        {"kelsid Y", &k, {{"EMV_didazizo.ini", "DEBUG=Y\n"}}, 1, true, 0, ""},
        {"kelsid y no line end", &k, {{"EMV_didazizo.ini", "A=1\nDEBUG=y"}}, 1, true, 0, ""},
        {"kelsid N", &k, {{"EMV_didazizo.ini", "DEBUG=N\n"}}, 1, false, 0, ""},
        {"kelsid indented", &k, {{"EMV_didazizo.ini", "  \tDEBUG=Y\r\n"}}, 1, true, 0, ""},
        {"kelsid YES",
         &k,
         {{"EMV_didazizo.ini", "DEBUG=YES\n"}},
         0,
         false,
         0,
         "Error file ini: Parametro DEBUG"},
        {"kelsid blanks",
         &k,
         {{"EMV_didazizo.ini", "DEBUG = Y\n"}},
         0,
         false,
         0,
         "Error file ini: Parametro DEBUG"},
        {"kelsid 1023 bytes", &k, {{"EMV_didazizo.ini", fits}}, 1, true, 0, ""},
        {"kelsid 1024 bytes",
         &k,
         {{"EMV_didazizo.ini", big}},
         0,
         false,
         0,
         "Error file ini: 0bytes - " + home + "/EMV_didazizo.ini"},
        {"kelsid empty",
         &k,
         {{"EMV_didazizo.ini", ""}},
         0,
         false,
         0,
         "Error file ini: 0bytes - " + home + "/EMV_didazizo.ini"},
        {"kelsid missing",
         &k,
         {},
         0,
         false,
         0,
         "Error file ini: 0bytes - " + home + "/EMV_didazizo.ini"},
        {"kelsid ignores the utility INI",
         &k,
         {{"MU_ricariche.ini", "DEBUG=Y\n"}},
         0,
         false,
         0,
         "Error file ini: 0bytes - " + home + "/EMV_didazizo.ini"},
        {"vantor first file",
         &v,
         {{"QX7_MU_ricariche.ini", "DEBUG=Y\nCOD_EAN_MAPPING=1\n"},
          {"MU_ricariche.ini", "DEBUG=N\n"}},
         1,
         true,
         1,
         ""},
        {"vantor 1024 bytes: second file",
         &v,
         {{"QX7_MU_ricariche.ini", big}, {"MU_ricariche.ini", "DEBUG=y\nCOD_EAN_MAPPING=1"}},
         1,
         true,
         1,
         ""},
        {"vantor empty first file",
         &v,
         {{"QX7_MU_ricariche.ini", ""}, {"MU_ricariche.ini", "COD_EAN_MAPPING=0\nDEBUG=N\n"}},
         1,
         false,
         0,
         ""},
        {"vantor no mapping key",
         &v,
         {{"MU_ricariche.ini", "DEBUG=Y\n"}},
         1,
         true,
         0,
         "\nError file ini: Parametro MappingEnabled\n"},
        {"vantor mapping digits",
         &v,
         {{"MU_ricariche.ini", "DEBUG=N\nCOD_EAN_MAPPING=12ab\n"}},
         1,
         false,
         12,
         ""},
        {"vantor mapping no digits",
         &v,
         {{"MU_ricariche.ini", "DEBUG=N\nCOD_EAN_MAPPING=x\n"}},
         1,
         false,
         0,
         ""},
        {"vantor mapping too long",
         &v,
         {{"MU_ricariche.ini", "DEBUG=N\nCOD_EAN_MAPPING=123456789\n"}},
         1,
         false,
         0,
         "\nError file ini: Parametro MappingEnabled\n"},
        {"vantor DEBUG missing",
         &v,
         {{"MU_ricariche.ini", "COD_EAN_MAPPING=1\n"}},
         0,
         false,
         0,
         "\nError file ini: Parametro DEBUG\n"},
        {"vantor no file",
         &v,
         {{"QX7_MU_ricariche.ini", big}},
         0,
         false,
         0,
         "\nError file INI: 0 Bytes Path:" + home + "/MU_ricariche.ini\n"},
    };
    for (const Case& c : cases) {
        // Each case gets a clean home and a new Runtime, so the flags start false and 0, as in a
        // freshly loaded library.
        testsupport::resetHome();
        for (const auto& file : c.files) writeFile(homeFile(file.first), file.second);
        Runtime rt(*c.profile);
        ::testing::internal::CaptureStdout();
        const int result = client::loadIniFlags(rt.ctx);
        const std::string console = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, c.result) << c.label;
        // The read-once flag is set exactly when the load returns 1.
        EXPECT_EQ(rt.iniRead, c.result == 1) << c.label;
        EXPECT_EQ(rt.debugFile, c.debug) << c.label;
        EXPECT_EQ(rt.mapping, c.mapping) << c.label;
        EXPECT_EQ(console, c.console) << c.label;
    }
}

TEST_F(ClientRuntimeTest, IniFlagsAreReadOnceButRetriedAfterAFailure) {
    Runtime rt(client::kKelsidProfile);
    ::testing::internal::CaptureStdout();
    // Without an INI the load fails and prints its error; the captured text is only collected to
    // end the capture.
    EXPECT_EQ(client::loadIniFlags(rt.ctx), 0);
    ::testing::internal::GetCapturedStdout();
    writeFile(homeFile("EMV_didazizo.ini"), "DEBUG=Y\n");
    // The failed first read did not set the read-once flag, so this call reads the file again.
    EXPECT_EQ(client::loadIniFlags(rt.ctx), 1);
    EXPECT_TRUE(rt.debugFile);
    writeFile(homeFile("EMV_didazizo.ini"), "DEBUG=N\n");
    EXPECT_EQ(client::loadIniFlags(rt.ctx), 1);
    EXPECT_TRUE(rt.debugFile);  // a loaded library keeps its first read
}

TEST_F(ClientRuntimeTest, LibraryLogLinesGoToTheDayFileOfEachLibrary) {
    struct Case {
        const client::ClientProfile* profile;
        const char* iniName;
        const char* ini;
        int force;
        bool written;
        std::string console;
    };
    const auto& k = client::kKelsidProfile;
    const auto& v = client::kVantorProfile;
    // force 1 writes a line even with DEBUG=N. When the INI cannot be read, nothing is written and
    // the console shows the INI error followed directly by "Errore LeggiIni". The last case passes
    // only through libvantor's fallback to QX7_MU_ricariche.ini.
    const std::vector<Case> cases = {
        {&k, "EMV_didazizo.ini", "DEBUG=Y\n", 0, true, ""},
        {&k, "EMV_didazizo.ini", "DEBUG=N\n", 0, false, ""},
        {&k, "EMV_didazizo.ini", "DEBUG=N\n", 1, true, ""},
        {&k, "none.ini", "", 1, false,
         "Error file ini: 0bytes - " + testsupport::home() + "/EMV_didazizo.iniErrore LeggiIni"},
        {&v, "MU_ricariche.ini", "DEBUG=Y\nCOD_EAN_MAPPING=0\n", 0, true, ""},
        {&v, "MU_ricariche.ini", "DEBUG=N\nCOD_EAN_MAPPING=0\n", 0, false, ""},
        {&v, "QX7_MU_ricariche.ini", "DEBUG=N\nCOD_EAN_MAPPING=0\n", 1, true, ""},
    };
    for (const Case& c : cases) {
        testsupport::resetHome();
        writeFile(homeFile(c.iniName), c.ini);
        Runtime rt(*c.profile);
        ::testing::internal::CaptureStdout();
        client::writeLibraryLog(rt.ctx, "Pagamento", c.force);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.console) << c.ini;
        // The day file is named by today's date followed by the profile's logSuffix.
        const std::string file = today() + c.profile->logSuffix;
        const std::string text = homeText(file);
        if (!c.written) {
            EXPECT_EQ(text, "") << file;
            continue;
        }
        const std::string body =
            c.profile == &k ? "lib_v2.0.2.4 Pagamento" : " lib_v2.0.2.4 Pagamento";
        EXPECT_TRUE(clienttest::isLog(text, {body})) << file << ": [" << text << "]";
    }
}

// libkelsid's log file after the lines were written with DEBUG=Y, each with force as given.
std::string kelsidLibraryLog(std::initializer_list<std::pair<const char*, int>> lines) {
    // DEBUG=Y makes every line written, whatever force each line has.
    writeFile(homeFile("EMV_didazizo.ini"), "DEBUG=Y\n");
    Runtime rt(client::kKelsidProfile);
    for (const auto& line : lines) client::writeLibraryLog(rt.ctx, line.first, line.second);
    return homeText(today() + "_EMV_lib.txt");
}

TEST_F(ClientRuntimeTest, LogLinesAppendEachOnItsOwnLine) {
    const std::string text = kelsidLibraryLog({{"uno", 0}, {"due", 1}});
    // The second line, forced, still goes on a line of its own after the first.
    EXPECT_TRUE(clienttest::isLog(text, {"lib_v2.0.2.4 uno", "lib_v2.0.2.4 due"})) << text;
}

TEST_F(ClientRuntimeTest, LibraryLogLinesShowCardNumbersMaskedToTheirLastDigit) {
    // A card number that ends the line is read to its last digit: the shortest one is still a
    // card number, a longer one keeps no more than its last four digits in clear.
    const std::string text =
        kelsidLibraryLog({{"CARTA 1234567890123", 0}, {"PAN 4000123412341234", 0}});
    // The 13 digits of "1234567890123" show the first 6, then 3 stars and the last 4; the 16
    // digits of the PAN show 6 stars between the same 6 and 4.
    EXPECT_TRUE(clienttest::isLog(
        text, {"lib_v2.0.2.4 CARTA 123456***0123", "lib_v2.0.2.4 PAN 400012******1234"}))
        << text;
}

TEST(ReplyFields, FollowTheWindowAndTheSizeOfTheDestination) {
    struct Case {
        const char* label;
        std::string src;
        int n;
        int max;
        char sep;
        int window;
        bool found;
        std::string value;
    };
    const std::string gst = "ECR;0001;GST;1234567890;0;105;4C";
    const std::string twenty = "x;abcdefghijklmnopqrst;y";
    // Field 2 starts at 4987 and would end at 4992: past libvantor's window, inside libkelsid's.
    const std::string nearEdge = std::string(4986, 'a') + ";bcdef;";
    const std::string beyond = std::string(5000, 'a') + ";b;";
    // Fields are counted from 1, so n 0 or below finds nothing and leaves the destination
    // untouched. At most max - 1 characters are copied, so max 1 gives an empty field. In
    // nearEdge, field 2 runs from index 4987 to 4991; window 4990 stops the copy before index
    // 4990, so the call reports false with "bcd" already copied, while window 7990 gives all of
    // "bcdef".
    const std::vector<Case> cases = {
        {"result", gst, 5, 10, ';', 4990, true, "0"},
        {"state", gst, 6, 8, ';', 4990, true, "105"},
        {"last field", gst, 7, 8, ';', 4990, true, "4C"},
        {"first field", gst, 1, 8, ';', 7990, true, "ECR"},
        {"missing field", gst, 8, 8, ';', 4990, false, "keep"},
        {"empty after last separator", "a;b;c;d;e;f;", 7, 8, ';', 4990, true, ""},
        {"empty between separators", "a;;c", 2, 8, ';', 7990, true, ""},
        {"cut to max - 1", twenty, 2, 8, ';', 4990, true, "abcdefg"},
        {"exactly max - 1", "x;abcdefg", 2, 8, ';', 7990, true, "abcdefg"},
        {"other separator", "1|22|333", 3, 8, '|', 4990, true, "333"},
        {"';' is plain text for '|'", "a;b|c", 1, 8, '|', 4990, true, "a;b"},
        {"n = 0", gst, 0, 8, ';', 4990, false, "keep"},
        {"n < 0", gst, -1, 8, ';', 4990, false, "keep"},
        {"field reaches libvantor's window", nearEdge, 2, 8, ';', 4990, false, "bcd"},
        {"same field inside libkelsid's window", nearEdge, 2, 8, ';', 7990, true, "bcdef"},
        {"separator beyond the window", beyond, 2, 8, ';', 4990, false, "keep"},
        {"max 1 gives an empty field", gst, 3, 1, ';', 4990, true, ""},
    };
    for (const Case& c : cases) {
        // The destination is prefilled with "keep" so that a destination left untouched can be
        // checked.
        char dst[16] = "keep";
        EXPECT_EQ(client::getField(c.n, c.src.c_str(), dst, c.max, c.sep, c.window), c.found)
            << c.label;
        EXPECT_EQ(std::string(dst), c.value) << c.label;
    }
}

TEST(HexDecoding, TurnsDigitPairsIntoBytes) {
    struct Case {
        std::string hex;
        bool ok;
        std::string bytes;     // bytes written (the destination starts as "ZZZZ")
        std::string hexAfter;  // the input after the call
    };
    // Pairs are decoded in order until one fails, so "123" writes 0x12 and then fails on the lone
    // digit, and "4G" writes nothing. The input is lowercased in place, so "4a4B" reads back as
    // "4a4b". An empty input succeeds and writes nothing.
    const std::vector<Case> cases = {
        {"4a4B", true, "\x4a\x4bZZ", "4a4b"},
        {"4G", false, "ZZZZ", "4G"},
        {"123", false, "\x12ZZZ", "123"},
        {"0A1fzz", false, std::string("\x0a\x1fZZ"), "0a1fzz"},
        {"", true, "ZZZZ", ""},
        {"00ff", true, std::string("\x00\xffZZ", 4), "00ff"},
    };
    for (const Case& c : cases) {
        char hex[16] = {};
        // The input is copied into a zeroed writable buffer because the call changes it.
        c.hex.copy(hex, sizeof hex - 1);
        char out[5] = "ZZZZ";
        const char* result = client::hexToBytes(hex, out);
        // On success the call returns out itself; on failure it returns an empty string and keeps
        // the bytes it wrote before failing.
        EXPECT_EQ(result == out, c.ok) << c.hex;
        if (!c.ok) {
            EXPECT_STREQ(result, "") << c.hex;
        }
        EXPECT_EQ(std::string(out, 4), c.bytes) << c.hex;
        EXPECT_STREQ(hex, c.hexAfter.c_str()) << c.hex;
    }
}

// Both servers close an answer with the checksum right after the ';' of its last field: a text
// that ends in the checksum of what precedes it anywhere else is a cut, not an answer.
TEST(AnswerFields, CountsTheFieldsOfAnAnswerClosedByItsChecksumAfterItsLastSeparator) {
    const struct {
        std::string answer;
        int fields;
    } cases[] = {
        {withChecksum("ECR;0001;25;;0;105;"), 6},
        {withChecksum("ECR;0003;PAG;1234567890;0;"), 5},
        {withChecksum("ECR;0001;74;1008;;;"), 6},
        {withChecksum(";"), 1},
        {"1011", 0},
        // Cut inside its last field, or before the checksum's second character.
        {withChecksum("ECR;0001;25;;0;10"), client::kUnsoundAnswer},
        {withChecksum("ECR;0001;25;;0;105;").substr(0, 20), client::kUnsoundAnswer},
        {withChecksum("1011"), client::kUnsoundAnswer},
        {withChecksum(""), client::kUnsoundAnswer},
        {"ECR;0001;25;;0;105;00", client::kUnsoundAnswer},
        {"", client::kUnsoundAnswer},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(client::answerFields(c.answer.c_str()), c.fields) << c.answer;
        // answerIsSound must agree with answerFields: sound exactly when the count is not
        // kUnsoundAnswer.
        EXPECT_EQ(client::answerIsSound(c.answer.c_str()), c.fields != client::kUnsoundAnswer)
            << c.answer;
    }
    EXPECT_EQ(client::answerFields(nullptr), client::kUnsoundAnswer);
}

TEST_F(ClientRuntimeTest, ProductCodesMapThroughTheMappingFile) {
    struct Case {
        const char* label;
        const char* file;  // null: no mapping file
        const char* key;
        int result;
        std::string mapped;
        std::string console;
    };
    const std::string home = testsupport::home();
    // "8001=1234\n" is 10 bytes, so adding 3490 '#' makes 3500 bytes, which fails, while adding
    // 3489 '#' makes 3499 bytes, which is accepted.
    const std::string big = "8001=1234\n" + std::string(3490, '#');  // 3500 bytes
    const std::string fits = "8001=1234\n" + std::string(3489, '#');
    // A key that is not mapped, an empty mapping, or one longer than the 16-byte buffer allows
    // fails with the console line "Parametro DEBUG"; a file that is too big or missing prints the
    // "0 Bytes Path" line instead. On every failure the destination keeps "keep".
    const std::vector<Case> cases = {
        {"mapped", "8001=1234\n8002=55667788\n", "8002", 1, "55667788", ""},
        {"indented, last line", "8001=1\n  8003=42", "8003", 1, "42", ""},
        {"not mapped", "8001=1234\n", "9999", 0, "keep", "\nError file ini: Parametro DEBUG\n"},
        {"too long", "8001=123456789\n", "8001", 0, "keep", "\nError file ini: Parametro DEBUG\n"},
        {"empty mapping", "8001=\n", "8001", 0, "keep", "\nError file ini: Parametro DEBUG\n"},
        {"3499 bytes", fits.c_str(), "8001", 1, "1234", ""},
        {"3500 bytes", big.c_str(), "8001", 0, "keep",
         "\nError file INI: 0 Bytes Path:" + home + "/Ean_Mapping.txt\n"},
        {"no file", nullptr, "8001", 0, "keep",
         "\nError file INI: 0 Bytes Path:" + home + "/Ean_Mapping.txt\n"},
    };
    for (const Case& c : cases) {
        testsupport::resetHome();
        if (c.file != nullptr) writeFile(homeFile("Ean_Mapping.txt"), c.file);
        char mapped[16] = "keep";
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(client::readMapping(home.c_str(), c.key, mapped), c.result) << c.label;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.console) << c.label;
        EXPECT_EQ(std::string(mapped), c.mapped) << c.label;
    }
}

TEST(Ticket, IsTenDigitsWithoutTerminatorAndRepeatsWithinOneSecond) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        char first[12];
        char second[12];
        // Filling the buffers with 'X' shows that only 10 characters are written and no terminator
        // follows them.
        std::memset(first, 'X', sizeof first);
        std::memset(second, 'X', sizeof second);
        const std::time_t before = std::time(nullptr);
        client::drawTicket(first);
        client::drawTicket(second);
        // Two draws are compared only if no second boundary passed since before; up to three
        // attempts are made before the test fails.
        if (std::time(nullptr) != before) continue;  // crossed a second: draw again
        EXPECT_TRUE(clienttest::matchesPattern(std::string(first, 10), "##########"));
        EXPECT_EQ(first[10], 'X');
        EXPECT_EQ(std::string(first, 10), std::string(second, 10));
        return;
    }
    FAIL() << "no two draws within one second";
}

TEST(Millitime, CountsMillisecondsSinceTheEpoch) {
    // The start of the current second in milliseconds is a lower bound; 2 s later is a bound wide
    // enough for a clock step between the two readings.
    const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
    const std::int64_t now = client::millisecondsNow();
    EXPECT_GE(now, before);
    EXPECT_LT(now, before + 2000);
}

TEST(ProcessList, ListsIdsAfterTheHeaderAndStaysWithin99Characters) {
    client::ServerProcesses found;
    found.count = 2;
    found.pids[0] = 812;
    found.pids[1] = 4410;
    char out[client::kProcessListSize];
    // Each id is written after the header as a blank, the id and a comma.
    client::describeServerProcesses("Payment server processes present:", found, out);
    EXPECT_STREQ(out, "Payment server processes present: 812, 4410,");

    found.count = 20;
    for (int i = 0; i < found.count; ++i) found.pids[i] = 100000 + i;
    // The buffer is filled with 'X' so that strlen proves a terminator was written at index 99.
    std::memset(out, 'X', sizeof out);
    client::describeServerProcesses("Ricariche server processes present:", found, out);
    EXPECT_EQ(std::strlen(out), 99u);
    // Twenty six-digit ids need far more than 99 characters, so the text is cut at 99 but still
    // begins with the header and the first ids.
    EXPECT_EQ(std::string(out).rfind("Ricariche server processes present: 100000, 100001,", 0), 0u);

    found.count = 0;
    client::describeServerProcesses("Payment server processes present:", found, out);
    EXPECT_STREQ(out, "Payment server processes present:");
}

TEST(RequestText, IsFormattedWithinItsBufferAndClosedByTheChecksum) {
    using client::RequestBuild;
    char request[32];
    EXPECT_EQ(client::formatRequest(request, sizeof request, "ECR;%s;%s;%s;", "0001", "25", ""),
              RequestBuild::Ready);
    // The 13 characters produced by the format are followed by the two checksum characters "52".
    EXPECT_STREQ(request, "ECR;0001;25;;52");

    // 13 characters and the checksum need 16 bytes with the terminator.
    char exact[16];
    EXPECT_EQ(client::formatRequest(exact, sizeof exact, "ECR;%s;25;;", "0001"),
              RequestBuild::Ready);
    EXPECT_STREQ(exact, "ECR;0001;25;;52");
    char shorter[15];
    EXPECT_EQ(client::formatRequest(shorter, sizeof shorter, "ECR;%s;25;;", "0001"),
              RequestBuild::TooLong);
    // A request that does not fit returns TooLong and leaves an empty string, never a cut request.
    EXPECT_STREQ(shorter, "");

    const std::string longText(100, 'x');
    EXPECT_EQ(client::formatRequest(request, sizeof request, "ECR;%s;", longText.c_str()),
              RequestBuild::TooLong);
    EXPECT_STREQ(request, "");
}

// A text that would add a field or break the request is refused; only the part of a text the
// format takes is looked at.
TEST(RequestText, ArgumentWithASeparatorOrAControlCharacterIsRefused) {
    using client::RequestBuild;
    const struct Case {
        const char* text;
        RequestBuild build;
    } cases[] = {
        {";99;", RequestBuild::ForeignText},    {"00;1", RequestBuild::ForeignText},
        {";", RequestBuild::ForeignText},       {"0\n01", RequestBuild::ForeignText},
        {"\r", RequestBuild::ForeignText},      {"\t", RequestBuild::ForeignText},
        {"01\x7f", RequestBuild::ForeignText},  {"\x1f", RequestBuild::ForeignText},
        {"0001", RequestBuild::Ready},          {"0001;cut", RequestBuild::Ready},
        {"a|b \xc3\xa8~", RequestBuild::Ready}, {"", RequestBuild::Ready},
    };
    for (const Case& c : cases) {
        // The prefill shows that a refused request is cleared to an empty string.
        char request[64] = "untouched";
        EXPECT_EQ(client::formatRequest(request, sizeof request, "ECR;%.4s;%s;%%;%lu;", c.text,
                                        "25", 7UL),
                  c.build)
            << c.text;
        if (c.build != RequestBuild::Ready) {
            EXPECT_STREQ(request, "") << c.text;
        }
    }
    char request[64];
    // A separator passed through %c is caught just as one inside a string argument is.
    EXPECT_EQ(client::formatRequest(request, sizeof request, "ECR;%c;", ';'),
              RequestBuild::ForeignText);
}
