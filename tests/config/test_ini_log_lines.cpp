// Log lines of the configuration readers in the HOST log: clear warnings and errors, the
// levels of the enciphered lines, and a program-chosen logger.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "config/IniDidazizo.h"
#include "config/IniFlat.h"
#include "config/IniRicariche.h"
#include "log/HostLogger.h"
#include "log/log_files.h"
#include "support/test_home.h"

using testsupport::homeFile;
using testsupport::writeFile;

namespace {

const char* const HOST_LOG = "host.log";

const std::string MANDATORY =
    "SERIALE=COM2\nPOS=PELVORIA\nIPSSASERVER=10.1.1.1\nPORTASSASERVER=9000\n"
    "SSA_NOTIFICATIONS=1\nTIPO_SCAMBIO_IMPORTO=RS232\nIP_POS=10.0.0.5\nPORT_POS_BPE=5000\n";

// Each test starts from a reset home and a HOST logger initialized on HOST_LOG there; seen_ then
// holds how many lines the log already has, so the tests look only at lines their own reader calls
// wrote.
class IniLogLines : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::resetHome();
        Log::Host::initialize("MU_2.0.2.4", "HOST", testsupport::home(), HOST_LOG, false, false);
        // Counting the lines present right after initialize keeps them out of the first newLines
        // call of the test body.
        seen_ = logtest::readLines(homeFile(HOST_LOG)).size();
    }

    // Level letter and body of the lines written since the last call.
    std::vector<std::pair<std::string, std::string>> newLines() {
        const auto lines = logtest::readLines(homeFile(HOST_LOG));
        std::vector<std::pair<std::string, std::string>> fresh;
        for (size_t i = seen_; i < lines.size(); ++i) {
            const logtest::Parsed p = logtest::parse(lines[i]);
            fresh.emplace_back(p.letter, p.body);
        }
        seen_ = lines.size();
        return fresh;
    }

    // The clear lines (WARN and ERROR) written since the last call, as "W. text".
    std::vector<std::string> clearLines() {
        std::vector<std::string> out;
        // Goes through newLines, so the INFO, DEBUG and VERBOSE lines written since the last call
        // are consumed and dropped here too.
        for (const auto& line : newLines())
            if (line.first == "W" || line.first == "E")
                out.push_back(line.first + ". " + line.second);
        return out;
    }

    // Only non-empty lower-case hexadecimal passes, so an empty body or one with upper-case digits
    // fails the check on enciphered lines.
    static bool isHex(const std::string& text) {
        return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string::npos;
    }

    size_t seen_ = 0;
};

// A missing file gives false and three lines, in order: enciphered INFO, a clear WARN naming the
// path, enciphered INFO. The Ricariche reader gives the same warning text.
TEST_F(IniLogLines, MissingFileIsAWarning) {
    EXPECT_FALSE(Ini::Didazizo::leggiIni(homeFile("none.ini")));
    const auto lines = newLines();
    // ASSERT rather than EXPECT, so lines[0..2] are never read when fewer lines came.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].first, "I");
    EXPECT_TRUE(isHex(lines[0].second));
    EXPECT_EQ(lines[1].first, "W");
    EXPECT_EQ(lines[1].second, "Config non trovata nel path " + homeFile("none.ini"));
    EXPECT_EQ(lines[2].first, "I");
    EXPECT_TRUE(isHex(lines[2].second));

    EXPECT_FALSE(Ini::Ricariche::leggiIni(homeFile("none.ini")));
    EXPECT_EQ(clearLines(),
              std::vector<std::string>{"W. Config non trovata nel path " + homeFile("none.ini")});
}

// The file holds the first six keys of MANDATORY and leaves out IP_POS and PORT_POS_BPE. The read
// fails with one ERROR for each absent key, in MANDATORY's order.
TEST_F(IniLogLines, EachMissingMandatoryKeyIsAnErrorInKeyOrder) {
    writeFile(homeFile("emv.ini"),
              "SERIALE=COM2\nPOS=X\nIPSSASERVER=a\nPORTASSASERVER=1\n"
              "SSA_NOTIFICATIONS=0\nTIPO_SCAMBIO_IMPORTO=RS232\n");
    EXPECT_FALSE(Ini::Didazizo::leggiIni(homeFile("emv.ini")));
    EXPECT_EQ(clearLines(), (std::vector<std::string>{
                                "E. Chiave obbligatoria non trovata (IP_POS)",
                                "E. Chiave obbligatoria non trovata (PORT_POS_BPE)",
                            }));
}

TEST_F(IniLogLines, AGoodReadWritesOnlyEncipheredLinesAtTheirLevels) {
    writeFile(homeFile("emv.ini"), MANDATORY + "EXTRA=1\nTMO_IMPORTO=31\n");
    ASSERT_TRUE(Ini::Didazizo::leggiIni(homeFile("emv.ini")));
    std::string letters;
    for (const auto& line : newLines()) {
        letters += line.first;
        EXPECT_TRUE(isHex(line.second)) << line.second;
    }
    // INFO, 8 mandatory keys (DEBUG), EXTRA (VERBOSE), TMO_IMPORTO (DEBUG), 27 defaults
    // (VERBOSE), INFO.
    EXPECT_EQ(letters, "I" + std::string(8, 'D') + "V" + "D" + std::string(27, 'V') + "I");
}

// Each getter logs one WARN for each key it tries and does not find. getIpMu tries IP1 and then
// IP_KESTRAMU and, finding neither, returns "errrrr". getIpVas and getPortVas fall back from IP3
// and PORT3 to the KESTRAVAS keys, and getTcpTmo falls back to 5000.
TEST_F(IniLogLines, MissingKeysAtLookup) {
    writeFile(homeFile("mu.ini"), "IP_KESTRAVAS=b\nPORT_KESTRAVAS=8000\n");
    ASSERT_TRUE(Ini::Ricariche::leggiIni(homeFile("mu.ini")));
    newLines();

    EXPECT_EQ(Ini::Ricariche::getIpVas(), "b");
    EXPECT_EQ(clearLines(), std::vector<std::string>{"W. Chiave 'IP3' non trovata nel file INI"});
    EXPECT_EQ(Ini::Ricariche::getIpMu(), "errrrr");
    EXPECT_EQ(clearLines(), (std::vector<std::string>{
                                "W. Chiave 'IP1' non trovata nel file INI",
                                "W. Chiave 'IP_KESTRAMU' non trovata nel file INI",
                            }));
    EXPECT_EQ(Ini::Ricariche::getTcpTmo(), 5000);
    EXPECT_EQ(clearLines(),
              std::vector<std::string>{"W. Chiave 'TCP_TMO' non trovata nel file INI"});
    EXPECT_EQ(Ini::Ricariche::getPortVas(), 8000);
    EXPECT_EQ(clearLines(), std::vector<std::string>{"W. Chiave 'PORT3' non trovata nel file INI"});
}

// Flat::leggiIni takes no path and reads QX7_MU_ricariche.ini from the home. It returns 1 with
// DATI_CLIENTE present and 0 without it, writing nothing in that case. Without ENC_KEY_GIFT, the
// only line is a lookup warning for ENC_KEY.
TEST_F(IniLogLines, FlatReaderWritesNothingOfItsOwn) {
    writeFile(homeFile("mu.ini"), "IP1=h\nPORT1=1\n");
    ASSERT_TRUE(Ini::Ricariche::leggiIni(homeFile("mu.ini")));
    // Drops the Ricariche read's lines so that only the Flat reader's output is checked.
    newLines();
    writeFile(homeFile("QX7_MU_ricariche.ini"), "DATI_CLIENTE=A\nDEBUG=N\nENC_KEY_GIFT=k\n");
    ASSERT_EQ(Ini::Flat::leggiIni(), 1);
    EXPECT_TRUE(newLines().empty());

    writeFile(homeFile("QX7_MU_ricariche.ini"), "DATI_CLIENTE=A\nDEBUG=N\n");
    ASSERT_EQ(Ini::Flat::leggiIni(), 1);
    EXPECT_EQ(clearLines(),
              std::vector<std::string>{"W. Chiave 'ENC_KEY' non trovata nel file INI"});

    writeFile(homeFile("QX7_MU_ricariche.ini"), "DEBUG=N\n");
    EXPECT_EQ(Ini::Flat::leggiIni(), 0);
    EXPECT_TRUE(newLines().empty());
}

// Global, so it keeps its contents from test to test; each test using it clears it first. Levels
// are stored as int.
std::vector<std::pair<int, std::string>> captured;

void capture(Log::LogGravity::Value level, const std::string& text) {
    captured.emplace_back(level, text);
}

TEST_F(IniLogLines, AProgramCanNameAnotherLogger) {
    captured.clear();
    // While a sink is set, the readers' lines go to it and not to the HOST log. It is reset to
    // nullptr before any assertion, so a failed check cannot leave later reads diverted; the last
    // two lines of the test check that logging has returned to the HOST log.
    Ini::IniFile::setLogSink(capture);
    EXPECT_FALSE(Ini::Didazizo::leggiIni(homeFile("none.ini")));
    Ini::IniFile::setLogSink(nullptr);
    EXPECT_TRUE(newLines().empty());
    ASSERT_EQ(captured.size(), 3u);
    EXPECT_EQ(captured[0].first, Log::LogGravity::INFO);
    // The sink gets the clear text of the INFO line that the HOST log writes enciphered.
    EXPECT_EQ(captured[0].second,
              "[iniDidazizo] [leggiIni] Leggo Config EMV in path " + homeFile("none.ini"));
    EXPECT_EQ(captured[1].first, Log::LogGravity::WARN);
    EXPECT_EQ(captured[2].second, "[iniDidazizo] [leggiIni] Config inizializzata -> false");

    EXPECT_FALSE(Ini::Didazizo::leggiIni(homeFile("none.ini")));
    EXPECT_EQ(newLines().size(), 3u);  // back on the HOST log
}

TEST_F(IniLogLines, TextsOfTheEncipheredLines) {
    captured.clear();
    Ini::IniFile::setLogSink(capture);
    writeFile(homeFile("mu.ini"), "IP1=h\nFOO=1\n");
    EXPECT_TRUE(Ini::Ricariche::leggiIni(homeFile("mu.ini")));
    writeFile(homeFile("emv.ini"), MANDATORY);
    EXPECT_TRUE(Ini::Didazizo::leggiIni(homeFile("emv.ini")));
    Ini::IniFile::setLogSink(nullptr);
    // Only the first four captured texts are matched by position, since the later default lines
    // come in an order the test does not fix.
    const std::vector<std::string> expected = {
        "[iniRicariche] [leggiIni] Leggo Config MU in path " + homeFile("mu.ini"),
        "[IniCommon] [leggiIni] Letto coppia chiave-valore 'IP1'-'h'",
        "[IniCommon] [leggiIni] Trovato chiave superflua 'FOO'",
        "[iniRicariche] [leggiIni] Config inizializzata -> true",
    };
    // Checked before the loop indexes captured up to expected.size().
    ASSERT_GE(captured.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(captured[i].second, expected[i]);
    bool sawStr = false, sawInt = false;
    // Searches all captured lines for two defaults: DEBUG (string 'N') and TMO_IMPORTO (int 30).
    // Neither is in mu.ini or MANDATORY, unlike the TMO_IMPORTO=31 given in the good-read test.
    for (const auto& c : captured) {
        sawStr |= c.second ==
                  "[IniCommon] [leggiIni] Non ho trovato la chiave DEBUG nel file INI. Assegno "
                  "valore di default (str) 'N'";
        sawInt |= c.second ==
                  "[IniCommon] [leggiIni] Non ho trovato la chiave TMO_IMPORTO nel file INI. "
                  "Assegno valore di default (int) '30'";
    }
    EXPECT_TRUE(sawStr);
    EXPECT_TRUE(sawInt);
}

}  // namespace
