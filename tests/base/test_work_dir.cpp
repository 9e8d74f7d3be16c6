// The working directory of the core: the build-time one by default, the one a test sets, and
// every file of the working directory following it. The binary keeps the build-time directory.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "base/WorkDir.h"
#include "config/IniFlat.h"
#include "config/IniRicariche.h"
#include "config/Ranghi.h"
#include "config/RanghiFile.h"
#include "db/PendingTables.h"
#include "hostlink/SsaServer.h"
#include "hostlink/ssa_pending_rows.h"
#include "pelvoria_config.h"
#include "support/test_home.h"

namespace {

// A scratch directory that is the working directory for the life of the object.
class ScratchWorkDir {
  public:
    // mkdtemp replaces the six X's with a unique name and creates the directory; when it fails,
    // mDir stays empty and setForTests is expected to refuse "", which the EXPECT reports.
    ScratchWorkDir() {
        char pattern[] = "/tmp/pvwdXXXXXX";
        if (::mkdtemp(pattern) != nullptr) mDir = pattern;
        EXPECT_TRUE(WorkDir::setForTests(mDir.c_str())) << mDir;
    }
    // The build-time directory is restored before the scratch one is removed, so later tests never
    // work in a directory that is gone; the error_code overload keeps remove_all from throwing
    // inside a destructor.
    ~ScratchWorkDir() {
        WorkDir::setForTests(PELVORIA_HOME_DIR);
        std::error_code ec;
        if (!mDir.empty()) std::filesystem::remove_all(mDir, ec);
    }
    // Two copies would each remove the same directory and reset the working directory, so copying
    // is deleted.
    ScratchWorkDir(const ScratchWorkDir&) = delete;
    ScratchWorkDir& operator=(const ScratchWorkDir&) = delete;

    // file("") gives the directory with a trailing slash, which the last test iterates.
    std::string file(const std::string& name) const { return mDir + "/" + name; }

  private:
    std::string mDir;
};

}  // namespace

// Passes only while no earlier test has left another directory set: the working directory, the
// test home and a path built from them all match PELVORIA_HOME_DIR.
TEST(WorkDir, IsTheBuildTimeDirectoryUntilATestSetsAnother) {
    EXPECT_STREQ(WorkDir::path(), PELVORIA_HOME_DIR);
    EXPECT_EQ(testsupport::home(), PELVORIA_HOME_DIR);
    EXPECT_EQ(WorkDir::file("x.ini"), std::string(PELVORIA_HOME_DIR) + "/x.ini");
}

// longest is exactly MAX_LENGTH characters (a slash plus MAX_LENGTH - 1 letters) and is taken,
// while tooLong is one more and refused. A refused value must leave the previous directory in
// place, so each round first resets it to the build-time one.
TEST(WorkDir, TakesOnlyDirectoriesThatLeaveRoomForFileNames) {
    const std::string longest = "/" + std::string(WorkDir::MAX_LENGTH - 1, 'd');
    const std::string tooLong = longest + "d";
    const struct {
        const char* dir;
        bool taken;
    } cases[] = {
        {"/tmp/a", true}, {longest.c_str(), true}, {tooLong.c_str(), false},
        {"", false},      {nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir == nullptr ? "(null)" : c.dir);
        ASSERT_TRUE(WorkDir::setForTests(PELVORIA_HOME_DIR));
        EXPECT_EQ(WorkDir::setForTests(c.dir), c.taken);
        EXPECT_STREQ(WorkDir::path(), c.taken ? c.dir : PELVORIA_HOME_DIR);
        if (c.taken) {
            EXPECT_EQ(WorkDir::file("f"), std::string(c.dir) + "/f");
        }
    }
    ASSERT_TRUE(WorkDir::setForTests(PELVORIA_HOME_DIR));
}

// ScratchWorkDir makes the scratch directory current for the whole test and restores the
// build-time one on every exit, including a failed ASSERT.
TEST(WorkDir, EveryFileOfTheWorkingDirectoryFollowsIt) {
    ScratchWorkDir dir;
    EXPECT_EQ(RanghiFile::path(), dir.file("Ranghi.ini"));
    EXPECT_EQ(PendingTables::dbPath(), dir.file(PendingTables::DB_NAME));

    // The flat reader follows the key table, which start-up reads first.
    testsupport::writeFile(dir.file("keys.ini"), "IP1=10.0.0.1\nPORT1=7001\n");
    ASSERT_TRUE(Ini::Ricariche::leggiIni(dir.file("keys.ini")));
    testsupport::writeFile(dir.file("QX7_MU_ricariche.ini"),
                           "DATI_CLIENTE=Negozio scratch\nDEBUG=N\n");
    EXPECT_EQ(Ini::Flat::leggiIni(), 1);
    EXPECT_STREQ(datiCliente, "Negozio scratch");

    testsupport::writeFile(dir.file("Ranghi.ini"), "07:45:\n");
    // The one-line Ranghi.ini written above is read from the scratch directory; the card number
    // below is expected to yield the code "07" from it.
    ASSERT_EQ(Pos::Ranghi::leggiRanghi(false), 1);
    char code[Pos::Ranghi::CODE_SIZE] = "";
    EXPECT_EQ(Pos::Ranghi::GetCompagnia(code, "4512345678901234", ""), 1);
    EXPECT_STREQ(code, "07");

    // The pending-table database is created in the scratch directory, and a record saved through
    // the link lands in it unchanged.
    ASSERT_TRUE(PendingTables::create(nullptr));
    EXPECT_TRUE(testsupport::fileExists(dir.file(PendingTables::DB_NAME)));
    Server::Ssa link(1, "127.0.0.1", "2024", nullptr);
    char stored[] = "STORED;1;";
    EXPECT_EQ(link.SaveFailMsgToDB(stored), 1);
    EXPECT_EQ(ssatest::pendingRecords(), std::vector<std::string>{"STORED;1;"});
    char dayFile[] = "DAY;1;";
    // SaveFailMsgToFile returns 0 here and writes a day file ending in "_TX_file.log"; the test
    // does not fix the rest of the name, so the loop scans the directory by that suffix and checks
    // that the sealed content opens to the one record.
    EXPECT_EQ(link.SaveFailMsgToFile(dayFile), 0);
    bool inDayFile = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file(""))) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 12 && name.compare(name.size() - 12, 12, "_TX_file.log") == 0) {
            inDayFile = testsupport::openAllSealed(testsupport::readFile(entry.path().string())) ==
                        std::vector<std::string>{"DAY;1;"};
        }
    }
    EXPECT_TRUE(inDayFile);
}
