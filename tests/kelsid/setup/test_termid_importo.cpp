// kelsid's terminal files: the last terminal id and amount read back with their defaults and
// within the caller's buffer, and each save replacing the whole file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "kelsid/setup/KelsidConstants.h"
#include "kelsid/setup/TermidImporto.h"
#include "support/test_home.h"

namespace {

constexpr char kPoison = 'x';

class KelsidTerminalFiles : public ::testing::Test {
  protected:
    void SetUp() override { testsupport::resetHome(); }

    // Reads one of the files into a poisoned buffer of capacity characters (and a guard byte);
    // the text up to the first terminator.
    static std::string read(bool termid, std::size_t capacity) {
        std::vector<char> out(capacity + 1, kPoison);
        EXPECT_EQ(LeggiTermidImporto(termid, out.data(), capacity), 1);
        EXPECT_EQ(out[capacity], kPoison) << "written past " << capacity;
        return std::string(out.data(), strnlen(out.data(), capacity + 1));
    }
};

}  // namespace

TEST_F(KelsidTerminalFiles, MissingFilesGiveTheDefaults) {
    EXPECT_EQ(read(true, TERMID_SIZE), "99999999");
    EXPECT_EQ(read(false, TERMID_SIZE), "0");  // the whole output, not "0" over old bytes
    EXPECT_EQ(read(false, 1), "");             // room for the terminator only
}

TEST_F(KelsidTerminalFiles, FileContentWithinTheCallersBuffer) {
    struct Case {
        std::string content;
        std::size_t capacity;
        const char* termid;
        const char* importo;
    } cases[] = {
        {"12345678", TERMID_SIZE, "12345678", "12345678"},
        {"12345678\n", TERMID_SIZE, "12345678", "12345678"},  // cut at capacity - 1
        {"12345678\n", 16, "12345678\n", "12345678\n"},       // the line feed is kept
        {"00001000", 4, "000", "000"},
        {"50", TERMID_SIZE, "50", "50"},
        {std::string("12\0"
                     "34",
                     5),
         TERMID_SIZE, "12", "12"},  // up to the first NUL
        {"", TERMID_SIZE, "99999999", "0"},
        {std::string(1023, '7'), TERMID_SIZE, "77777777", "77777777"},
        {std::string(1024, '7'), TERMID_SIZE, "99999999", "0"},  // too long: the default
        {std::string(5000, '7'), 16, "99999999", "0"},
    };
    for (const Case& c : cases) {
        testsupport::writeFile(testsupport::homeFile(TERMIDLOGFILE), c.content);
        testsupport::writeFile(testsupport::homeFile(IMPORTOLOGFILE), c.content);
        const std::string what = c.content.substr(0, 12) + " (" + std::to_string(c.content.size()) +
                                 " bytes) into " + std::to_string(c.capacity);
        EXPECT_EQ(read(true, c.capacity), c.termid) << what;
        EXPECT_EQ(read(false, c.capacity), c.importo) << what;
    }
}

TEST_F(KelsidTerminalFiles, NoCapacityWritesNothing) {
    char out = kPoison;
    EXPECT_EQ(LeggiTermidImporto(true, &out, 0), 1);
    EXPECT_EQ(out, kPoison);
}

TEST_F(KelsidTerminalFiles, SaveReplacesTheWholeFile) {
    SalvaTermidImporto(IMPORTOLOGFILE, "00001000");
    EXPECT_EQ(testsupport::readFile(testsupport::homeFile(IMPORTOLOGFILE)), "00001000");
    SalvaTermidImporto(IMPORTOLOGFILE, "50");
    EXPECT_EQ(testsupport::readFile(testsupport::homeFile(IMPORTOLOGFILE)), "50");
    EXPECT_EQ(read(false, TERMID_SIZE), "50");
    SalvaTermidImporto(IMPORTOLOGFILE, "");  // empty: reads as the default again
    EXPECT_EQ(testsupport::readFile(testsupport::homeFile(IMPORTOLOGFILE)), "");
    EXPECT_EQ(read(false, TERMID_SIZE), "0");

    SalvaTermidImporto(TERMIDLOGFILE, "87654321");
    EXPECT_EQ(read(true, TERMID_SIZE), "87654321");
}

TEST_F(KelsidTerminalFiles, SaveCreatesTheFileForEveryoneLessTheUmask) {
    const mode_t previous = ::umask(022);
    SalvaTermidImporto(TERMIDLOGFILE, "12345678");
    ::umask(previous);
    struct stat st {};
    ASSERT_EQ(::stat(testsupport::homeFile(TERMIDLOGFILE).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(testsupport::readFile(testsupport::homeFile(TERMIDLOGFILE)), "12345678");
}

TEST_F(KelsidTerminalFiles, FailedSaveIsSilent) {
    SalvaTermidImporto("missing/_termid.txt", "12345678");  // no such directory
    SalvaTermidImporto(nullptr, "12345678");
    SalvaTermidImporto("", "12345678");
    EXPECT_FALSE(testsupport::fileExists(testsupport::homeFile("missing")));
    EXPECT_EQ(read(true, TERMID_SIZE), "99999999");
}
