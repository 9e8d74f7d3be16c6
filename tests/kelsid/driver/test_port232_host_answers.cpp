// The SSA host's answers on the terminal driver's own link: outcome and check digits, the
// card-range file written whole and acknowledged or not at all, and the terminal id of the
// upload reports.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/BoundedCopy.h"
#include "config/RanghiFile.h"
#include "crypto/KeyMaterial.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/setup/TermidImporto.h"
#include "kelsid/setup/TerminalOperations.h"
#include "kelsid/setup/TerminalOutcome.h"
#include "sim/ssa_host_sim.h"
#include "support/pinpad_driver_setup.h"

namespace {

using sim::SsaHostSim;
using sim::SsaStep;

// The identifier the driver derives from VERSSION_SSA set to "2024" in SetUp; every header built
// or checked here carries it.
const std::string RUPP = "X000000000002024";
const std::string UPLOAD = "UPL";
const std::string OLD_RANGHI = "01:400000-499999:T1\n";
// The second line ends in CRLF and the last in LF, so the byte-for-byte comparisons show the file
// is kept exactly as the host sent it, line endings included.
const std::string NEW_RANGHI = "01:400000-499999:T1\r\n05:510000-559999:T2\n";
// The exact status record the simulator must receive after a card-range file is handled, sent for
// a KO answer as well as an OK one.
const std::string STATUS = "SSA;X000000000002024;004;OK;";
constexpr int CONNECT_MS = 2000;
constexpr int WAIT_SECONDS = 2;
constexpr int SERVED_WAIT_MS = 5000;
// RAW_SIZE holds the enciphered answer from inviaRiceviBMP; CLEAR_SIZE is the room given to
// DeCifraMsgBMP for the deciphered text.
constexpr std::size_t RAW_SIZE = 1024;
constexpr std::size_t CLEAR_SIZE = 2048;

// rc stays -1 unless ParseMsgIn's return is stored, so a parse that never ran is not mistaken for
// either result.
struct Parsed {
    int rc = -1;
    std::string outcome;
    std::string ranges;
};

// The raw answer of body under the BMP answer key, its check digits moved off by one on demand.
std::string rawAnswer(const std::string& body, bool badCheck = false) {
    std::string raw =
        SsaHostSim::buildAnswerUnderKey(UPLOAD, RUPP, body, KeyMaterial::BMP_ANSWER_KEY_HEX);
    // Recomputes the check digits over everything but the last two characters and writes them plus
    // one modulo 97 as two digits: a true value of 42 becomes "43", and 96 wraps to "00".
    if (badCheck) {
        // Eight bytes leave room for the two digits and the terminating NUL.
        char digits[8];
        std::snprintf(digits, sizeof digits, "%02d",
                      (SsaHostSim::mac(raw.substr(0, raw.size() - 2)) + 1) % 97);
        raw.replace(raw.size() - 2, 2, digits);
    }
    return raw;
}

class Port232HostAnswers : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test starts from a fresh home, a Verifone VX terminal type and version digits
        // "2024", so the driver's identifier equals RUPP.
        testsupport::resetHome();
        testsupport::useTerminalType(TerminalType::VERIFONE_VX);
        copyText(VERSSION_SSA, sizeof VERSSION_SSA, "2024");
        // OLD_RANGHI is written before the driver is built, so every test has a known file to
        // compare against when an answer must leave it alone.
        testsupport::writeFile(RanghiFile::path(), OLD_RANGHI);
        driver = std::make_unique<Port232>();
    }

    // Deciphers the raw answer as the upload does and reads it.
    Parsed parse(const std::string& raw, std::size_t rangesCapacity = Port232::HOST_RANGES_SIZE) {
        // Zero-filled so the deciphered text is NUL-terminated for the strlen passed to
        // ParseMsgIn.
        std::vector<unsigned char> clear(CLEAR_SIZE, 0);
        // An EXPECT rather than an ASSERT, so a failed decipher still lets ParseMsgIn run on
        // whatever is in the buffer.
        EXPECT_EQ(Port232::DeCifraMsgBMP(UPLOAD.c_str(), RUPP.c_str(),
                                         reinterpret_cast<const unsigned char*>(raw.data()),
                                         static_cast<int>(raw.size()), clear.data(), clear.size()),
                  1);
        const char* text = reinterpret_cast<const char*>(clear.data());
        char outcome[Port232::HOST_OUTCOME_SIZE] = {0};
        std::vector<char> ranges(rangesCapacity, 0);
        // The ranges buffer starts as "untouched", which tells an answer that never writes the
        // field apart from one that writes an empty string.
        copyText(ranges.data(), ranges.size(), "untouched");
        Parsed p;
        // ParseMsgIn takes both the clear text and the raw answer; the raw answer is where its
        // check digits are read.
        p.rc = driver->ParseMsgIn(text, static_cast<int>(std::strlen(text)), raw.data(),
                                  static_cast<int>(raw.size()), outcome, sizeof outcome,
                                  ranges.data(), ranges.size());
        p.outcome = outcome;
        p.ranges = ranges.data();
        return p;
    }

    // A host connection on which the simulator only waits for a status message.
    void connectForStatus() {
        SsaStep step;
        // The simulator reads no request and sends no answer; it only records a status message if
        // the driver sends one on this connection.
        step.readRequest = false;
        step.silent = true;
        step.expectStatus = true;
        host.push(step);
        // Connecting before ParseMsgIn runs is what gives the driver a link on which to send the
        // status.
        ASSERT_EQ(driver->ConnettiHost(CONNECT_MS, "127.0.0.1", static_cast<int>(host.port())), 1);
    }

    // The status message the simulator got on the connection ("" for none).
    std::string statusReceived() {
        // Closing the socket lets the simulator finish the connection; served counts connections,
        // so each call waits for one more than the last.
        driver->CloseSocket();
        EXPECT_TRUE(host.waitServed(++served, SERVED_WAIT_MS));
        const auto records = host.statusRecords();
        return records.empty() ? "<none>" : records.back();
    }

    std::string ranghi() const { return testsupport::readFile(RanghiFile::path()); }

    testsupport::PinpadLogCapture log;
    SsaHostSim host;
    int served = 0;  // connections the simulator has served
    // Declared last, the driver is destroyed first, before the simulator and the log capture.
    std::unique_ptr<Port232> driver;
};

// The upload's road: the answer comes on the driver's link enciphered under the BMP answer key,
// the file replaces Ranghi.ini byte for byte and the status goes out on the same connection.
TEST_F(Port232HostAnswers, CardRangeFileOverTheLinkIsSavedAndAcknowledged) {
    SsaStep step;
    // Outcome OK, two more fields, the RANGHI_FILE marker, then the file's text as the next field.
    step.body = "OK;00;SIM;RANGHI_FILE;" + NEW_RANGHI + ";";
    step.answerKeyHex = KeyMaterial::BMP_ANSWER_KEY_HEX;
    step.expectStatus = true;
    host.push(step);
    ASSERT_EQ(driver->ConnettiHost(CONNECT_MS, "127.0.0.1", static_cast<int>(host.port())), 1);
    // The length field 042 equals the request's 42 bytes.
    const std::string request = "UPL;" + RUPP + ";042;NUR;5;12345678;99";
    std::vector<char> raw(RAW_SIZE, 0);
    int rawLen = 0;
    // The answer comes back still enciphered; parse deciphers it under the BMP answer key as the
    // upload does.
    ASSERT_EQ(driver->inviaRiceviBMP(request.data(), raw.data(), raw.size(),
                                     static_cast<int>(request.size()), UPLOAD.c_str(), &rawLen,
                                     WAIT_SECONDS),
              1);
    const Parsed p = parse(std::string(raw.data(), static_cast<std::size_t>(rawLen)));
    EXPECT_EQ(p.rc, 1);
    EXPECT_EQ(p.outcome, "OK");
    EXPECT_EQ(p.ranges, NEW_RANGHI);
    EXPECT_EQ(ranghi(), NEW_RANGHI);
    // One served connection shows the status went out on the same connection that carried the
    // answer.
    ASSERT_TRUE(host.waitServed(1, SERVED_WAIT_MS));
    ASSERT_EQ(host.statusRecords().size(), 1u);
    EXPECT_EQ(host.statusRecords()[0], STATUS);
    EXPECT_TRUE(log.lines().has('I',
                                "[fz_pinpadthread] [SaveRanghiData] SaveRanghiData->Saving "
                                "RanghiData to File: " +
                                    RanghiFile::path()));
    EXPECT_TRUE(log.lines().has('I', "[fz_pinpadthread] [ParseMsgIn] Notify Operazione Eseguita"));
}

// Only a card-range file read whole under matching check digits replaces Ranghi.ini, whatever
// the outcome; otherwise the old file stays and no status goes out.
TEST_F(Port232HostAnswers, CardRangeFileIsAppliedWholeOrNotAtAll) {
    // 600 characters exceed the 511-character limit: ranges still gets the first 511, but the file
    // is kept.
    const std::string tooLong(600, '7');
    // A directory under this name is what makes the save fail in the "unwritable directory" case.
    const std::string blocker = RanghiFile::path() + "." + std::to_string(::getpid()) + ".tmp";
    // Each case gives the body, whether to spoil the check digits or block the write, then
    // ParseMsgIn's return, the outcome and ranges it fills, the file afterwards, the status
    // received and the log line expected, if any. A KO answer with a good file still saves it and
    // sends the status but returns 0; a RANGHI_CODE answer cuts "123" to "12" and leaves the file.
    const struct {
        const char* name;
        std::string body;
        bool badCheck;
        bool blockWrite;
        int rc;
        const char* outcome;
        std::string ranges;
        std::string file;
        std::string status;
        const char* line;
    } cases[] = {
        {"refused with a good file", "KO;00;SIM;RANGHI_FILE;" + NEW_RANGHI + ";", false, false, 0,
         "KO", NEW_RANGHI, NEW_RANGHI, STATUS, "Notify Operazione Non Eseguita"},
        {"field 8 over 511 characters", "OK;00;SIM;RANGHI_FILE;" + tooLong + ";", false, false, 1,
         "OK", tooLong.substr(0, 511), OLD_RANGHI, "",
         "Card-range file not saved: longer than 511 characters"},
        {"bad check digits", "OK;00;SIM;RANGHI_FILE;" + NEW_RANGHI + ";", true, false, 1, "OK",
         NEW_RANGHI, OLD_RANGHI, "", "Card-range file not saved: the check digits do not match"},
        {"unwritable directory", "OK;00;SIM;RANGHI_FILE;" + NEW_RANGHI + ";", false, true, 1, "OK",
         NEW_RANGHI, OLD_RANGHI, "",
         "Unable to open the file to write the ranghi Msg, check the log"},
        {"empty file", "OK;00;SIM;RANGHI_FILE;;", false, false, 1, "OK", "", OLD_RANGHI, "",
         nullptr},
        {"company code", "OK;00;SIM;RANGHI_CODE;123;", false, false, 1, "OK", "12", OLD_RANGHI, "",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so the log line checked below can only come from this case.
        log.lines().clear();
        // Reset so a case that saved NEW_RANGHI cannot hide a later case that must keep the old
        // file.
        testsupport::writeFile(RanghiFile::path(), OLD_RANGHI);
        if (c.blockWrite) {
            // mkdir fails if the directory is left over, which stops the case rather than running
            // it on a stale setup.
            ASSERT_EQ(::mkdir(blocker.c_str(), 0755), 0);
        }
        connectForStatus();
        const Parsed p = parse(rawAnswer(c.body, c.badCheck));
        // Removed before any expectation, so a failing case does not leave the blocker in the next
        // case's way.
        if (c.blockWrite) ::rmdir(blocker.c_str());
        EXPECT_EQ(p.rc, c.rc);
        EXPECT_EQ(p.outcome, c.outcome);
        EXPECT_EQ(p.ranges, c.ranges);
        EXPECT_EQ(ranghi(), c.file);
        // Called after ParseMsgIn, since it closes the socket the status would go out on.
        EXPECT_EQ(statusReceived(), c.status);
        if (c.line != nullptr) {
            EXPECT_TRUE(log.lines().has(0, c.line)) << log.lines().dump();
        }
    }
}

// Only the first field decides: it must start with uppercase "OK" to give 1, and the outcome keeps
// two characters, so "OKAY" gives "OK"; lowercase "ok", an empty first field or an empty body give
// 0 and an empty outcome. Empty later fields never touch ranges or the file.
TEST_F(Port232HostAnswers, OutcomeDecides) {
    const struct {
        std::string body;
        int rc;
        const char* outcome;
    } cases[] = {
        {"OK;x;y;;;", 1, "OK"}, {"KO;x;y;;;", 0, "KO"}, {"OKAY;x;y;;;", 1, "OK"},
        {"ok;x;y;;;", 0, ""},   {";x;y;;;", 0, ""},     {"", 0, ""},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(rawAnswer(c.body));
        EXPECT_EQ(p.rc, c.rc) << c.body;
        EXPECT_EQ(p.outcome, c.outcome) << c.body;
        EXPECT_EQ(p.ranges, "untouched") << c.body;
    }
    // At least one refused answer logs the warning.
    EXPECT_TRUE(log.lines().has('W', "Notify Operazione Non Eseguita"));
    EXPECT_EQ(ranghi(), OLD_RANGHI);
}

// The check digits compare by their decimal value; a mismatch is logged and changes nothing else.
TEST_F(Port232HostAnswers, CheckDigitsCompareByValue) {
    // The clear text is passed directly, so no decipher step runs; the check digits come only from
    // raw.
    const char clear[] = "UPL;X000000000002024;030;OK;00;SIM;;;";
    const struct {
        const char* digits;
        bool logged;
    } cases[] = {{"07", false}, {"70", true}};
    for (const auto& c : cases) {
        log.lines().clear();
        // The calculated value is 7, which "07" matches by value and "70" does not.
        const std::string raw = std::string("\x07", 1) + c.digits;  // byte sum 7
        char outcome[Port232::HOST_OUTCOME_SIZE] = {0};
        char ranges[Port232::HOST_RANGES_SIZE] = {0};
        // ParseMsgIn returns 1 in both cases: a mismatch only adds the log line.
        EXPECT_EQ(driver->ParseMsgIn(clear, static_cast<int>(std::strlen(clear)), raw.data(),
                                     static_cast<int>(raw.size()), outcome, sizeof outcome, ranges,
                                     sizeof ranges),
                  1)
            << c.digits;
        // Only the "70" case logs, with the received digits as sent and the calculated value
        // without a leading zero.
        EXPECT_EQ(log.lines().has('E', "ERROR CALCO MAC: Received: 70 , Calculated: 7"), c.logged)
            << c.digits;
    }
}

// Small output buffers are never written past.
TEST_F(Port232HostAnswers, OutputsStayWithinTheirBuffers) {
    // A ranges capacity of 10 holds 9 characters and a NUL, yet the file on disk gets all of
    // NEW_RANGHI.
    const Parsed p = parse(rawAnswer("OK;00;SIM;RANGHI_FILE;" + NEW_RANGHI + ";"), 10);
    EXPECT_EQ(p.ranges, NEW_RANGHI.substr(0, 9));
    EXPECT_EQ(ranghi(), NEW_RANGHI);  // the file itself is whole

    // Two bytes cannot hold "OK" and its NUL, so the outcome is left empty rather than cut to "O".
    char outcome[2] = {0};
    const std::string raw = rawAnswer("OK;x;y;;;");
    // The 25-byte header is taken clear from the raw answer and the body appended unenciphered, so
    // no decipher is needed.
    const std::string clear = raw.substr(0, 25) + "OK;x;y;;;";
    // A null ranges buffer of size 0 is accepted when the answer has no card-range field.
    EXPECT_EQ(driver->ParseMsgIn(clear.c_str(), static_cast<int>(clear.size()), raw.data(),
                                 static_cast<int>(raw.size()), outcome, sizeof outcome, nullptr, 0),
              1);
    EXPECT_STREQ(outcome, "");
}

// The id comes from the first line of _termid.txt, cut to 8 characters and to the buffer, so a
// capacity of 5 keeps "1234"; without the file it comes from the record's fourth field, cut to 8,
// and is empty when that field lies past the first 149 characters. Every case returns 1 with a
// NUL-terminated id.
TEST_F(Port232HostAnswers, TerminalIdOfTheUploadReports) {
    const std::string record = "SIG;" + RUPP + ";042;T7654321;PGB;";
    const struct {
        const char* name;
        const char* file;  // content of _termid.txt; null: no file
        std::string record;
        std::size_t capacity;
        std::string termid;
    } cases[] = {
        {"first 8 of a 12-character line", "123456789012", record, 9, "12345678"},
        {"first line only", "ABCD\r\nEFGH", record, 9, "ABCD"},
        {"small buffer", "123456789012", record, 5, "1234"},
        {"field 4 of the record", nullptr, record, 9, "T7654321"},
        {"field 4 cut to 8", nullptr, "SIG;" + RUPP + ";042;T7654321XYZ;", 9, "T7654321"},
        {"field 4 past 149 characters", nullptr, "SIG;" + std::string(150, 'r') + ";042;T1;", 9,
         ""},
    };
    const std::string file = testsupport::homeFile("_termid.txt");
    for (const auto& c : cases) {
        if (c.file != nullptr) {
            testsupport::writeFile(file, c.file);
        } else {
            // Without the file ExtractTermid falls back to the record.
            std::remove(file.c_str());
        }
        // Filled with 'z' so the string comparison below also proves the id is NUL-terminated
        // within the buffer.
        std::vector<char> termid(c.capacity, 'z');
        EXPECT_EQ(Port232::ExtractTermid(c.record.c_str(), termid.data(), termid.size()), 1);
        EXPECT_EQ(std::string(termid.data()), c.termid) << c.name;
    }
    // The missing-file cases log an error.
    EXPECT_TRUE(log.lines().has('E', "UploadReportBMP: Not possible to read terminalid.txt file"));
}

// The file is the working directory's, whatever kelsid's current directory is.
TEST_F(Port232HostAnswers, TerminalIdFileIsTheWorkingDirectorys) {
    // Two different ids, one in home and one in another directory, so the result shows which file
    // was read.
    testsupport::writeFile(testsupport::homeFile("_termid.txt"), "11112222");
    const std::string elsewhere = testsupport::homeFile("elsewhere");
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
    testsupport::writeFile(elsewhere + "/_termid.txt", "99990000");
    char before[PATH_MAX];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    // ExtractTermid runs with the process in the other directory; the empty record leaves a file
    // as the only source.
    ASSERT_EQ(::chdir(elsewhere.c_str()), 0);
    char termid[TERMID_SIZE] = {0};
    Port232::ExtractTermid("", termid, sizeof termid);
    // The directory is restored before the expectation, so later tests start where they expect
    // even if it fails.
    ASSERT_EQ(::chdir(before), 0);
    EXPECT_STREQ(termid, "11112222");
}

}  // namespace
