// Store of failed notifications: the pending table (created by the start-up helper), and the
// day file when the database is locked, lacks the table or cannot be opened; in both the record
// is sealed, never in clear.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db/PendingTables.h"
#include "hostlink/SsaServer.h"
#include "hostlink/ssa_log_lines.h"
#include "hostlink/ssa_pending_rows.h"
#include "log/forked.h"
#include "support/recording_logger.h"
#include "support/test_home.h"

namespace {

using Server::Ssa;
using ssatest::pendingRecords;
using ssatest::pendingRows;
using testsupport::openAllSealed;
using testsupport::RecordingLogger;

using ssatest::dayFile;

// How long the tests' stores wait for a locked database.
constexpr int kShortBusyMs = 100;
// Bytes the day file may still grow by in a test of a full disk: less than any sealed record.
constexpr std::size_t kRoomLeft = 10;

class SsaStore : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::resetHome();
        ssa->setStoreBusyTimeout(kShortBusyMs);
    }
    int store(const std::string& text) {
        std::vector<char> t(text.begin(), text.end());
        t.push_back('\0');
        return ssa->SaveFailMsgToDB(t.data());
    }
    std::shared_ptr<RecordingLogger> log = std::make_shared<RecordingLogger>();
    std::unique_ptr<Ssa> ssa{new Ssa(1, "127.0.0.1", "2024", log)};
};

TEST_F(SsaStore, StartUpHelperCreatesBothTablesWithTheirStatements) {
    auto startLog = std::make_shared<RecordingLogger>();
    ASSERT_TRUE(PendingTables::create(startLog));
    EXPECT_TRUE(ssatest::hasLine(
        *startLog, 'I',
        "Inizio il setup del db (SSA_NOTIFICATIONS=1) in " + PendingTables::dbPath()));
    EXPECT_TRUE(
        ssatest::hasLine(*startLog, 'D', "La tabella T_Pending_Transactions non esiste, la creo"));
    EXPECT_TRUE(ssatest::hasLine(*startLog, 'D', "La tabella T_Pending_BMP non esiste, la creo"));

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(PendingTables::dbPath().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(db, "select sql from sqlite_master order by name", -1, &st, nullptr),
        SQLITE_OK);
    std::vector<std::string> sql;
    while (sqlite3_step(st) == SQLITE_ROW) {
        sql.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    // SQLite keeps each statement as given, without its final ';'.
    auto strip = [](std::string s) { return s.substr(0, s.size() - 1); };
    EXPECT_EQ(sql, (std::vector<std::string>{strip(PendingTables::QUERY_SQLLITE_BMP_PART_2),
                                             strip(PendingTables::QUERY_SQLLITE_PART_2),
                                             strip(PendingTables::QUERY_SQLLITE_BMP_PART_1),
                                             strip(PendingTables::QUERY_SQLLITE_PART_1)}));

    startLog->clear();
    ASSERT_TRUE(PendingTables::create(startLog));  // a second start-up finds them
    EXPECT_FALSE(startLog->has('D', "non esiste"));
}

TEST_F(SsaStore, StartUpHelperReportsADatabaseError) {
    ASSERT_EQ(::mkdir(PendingTables::dbPath().c_str(), 0755), 0);  // not a database file
    auto startLog = std::make_shared<RecordingLogger>();
    EXPECT_FALSE(PendingTables::create(startLog));
    EXPECT_TRUE(startLog->has('E', "Unable to create DB. ErrorCode: "));
}

const std::string CARD = "4111111111111111";
const std::string CIPHERED_KIND = "PEL-!-ZQLV.LIBR;X000000000002024;****;EUR;1250;" + CARD + ";A;";
const std::string RECEIPT_KIND = "PEL-!-ZQLV.LIBR2;X000000000002024;&&&;EUR;1250;" + CARD + ";B;";

// A record in clear on disk would hand the card number to anyone who reads the file.
TEST_F(SsaStore, NotificationGoesToThePendingTableSealed) {
    ASSERT_TRUE(PendingTables::create(nullptr));
    EXPECT_EQ(store(CIPHERED_KIND), 1);
    EXPECT_EQ(store(RECEIPT_KIND), 1);
    EXPECT_EQ(pendingRecords(), (std::vector<std::string>{CIPHERED_KIND, RECEIPT_KIND}));
    for (const std::string& row : pendingRows()) {
        EXPECT_TRUE(SealedText::isSealed(row)) << row;
        EXPECT_EQ(row.find(CARD), std::string::npos) << row;
    }
    EXPECT_EQ(testsupport::homeFilesHolding(CARD), std::vector<std::string>{});
    // The line that names the record is an enciphered one.
    EXPECT_TRUE(ssatest::hasLine(*log, 'I',
                                 "[SsaServer] [SaveFailMsgToDB] Message successfully saved "
                                 "to DB (Pending Transactions):" +
                                     CIPHERED_KIND));
    EXPECT_FALSE(testsupport::fileExists(dayFile()));
}

// Sealed texts follow each other in the day file without a separator and still come apart.
TEST_F(SsaStore, MissingTableFallsBackToTheDayFileSealed) {
    EXPECT_EQ(store(CIPHERED_KIND), 1);
    EXPECT_EQ(store(RECEIPT_KIND), 1);
    EXPECT_EQ(openAllSealed(testsupport::readFile(dayFile())),
              (std::vector<std::string>{CIPHERED_KIND, RECEIPT_KIND}));
    EXPECT_EQ(testsupport::homeFilesHolding(CARD), std::vector<std::string>{});
    EXPECT_TRUE(
        ssatest::hasLine(*log, 'I',
                         "[SsaServer] [SaveFailMsgToDB] Unable to save message to DB (Pending "
                         "Transactions): " +
                             CIPHERED_KIND));
    EXPECT_TRUE(ssatest::hasLine(*log, 'I',
                                 "[SsaServer] [SaveFailMsgToFile] SaveFailMsgToFile->"
                                 "Saving Transaction to File. path: " +
                                     dayFile()));
}

// The day file's own entry point seals a clear text and keeps a sealed one as it is.
TEST_F(SsaStore, TheDayFileTakesOnlySealedTexts) {
    std::vector<char> clear(CIPHERED_KIND.begin(), CIPHERED_KIND.end());
    clear.push_back('\0');
    EXPECT_EQ(ssa->SaveFailMsgToFile(clear.data()), 0);
    std::string sealed = SealedText::seal(RECEIPT_KIND);
    EXPECT_EQ(ssa->SaveFailMsgToFile(&sealed[0]), 0);
    const std::string file = testsupport::readFile(dayFile());
    EXPECT_EQ(openAllSealed(file), (std::vector<std::string>{CIPHERED_KIND, RECEIPT_KIND}));
    EXPECT_EQ(file.substr(file.size() - sealed.size()), sealed);
}

// A lock held by the other server: no waiting, the text goes to the day file at once.
TEST_F(SsaStore, LockedDatabaseFallsBackToTheDayFile) {
    ASSERT_TRUE(PendingTables::create(nullptr));
    // A writer holding its reservation fails the insert's step; an exclusive lock even its
    // preparation.
    for (const char* lock : {"BEGIN IMMEDIATE;", "BEGIN EXCLUSIVE;"}) {
        testsupport::writeFile(dayFile(), "");
        log->clear();
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(PendingTables::dbPath().c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, lock, nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(store("LOCKED;"), 1) << lock;
        sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_EQ(openAllSealed(testsupport::readFile(dayFile())),
                  std::vector<std::string>{"LOCKED;"})
            << lock;
        EXPECT_TRUE(pendingRows().empty()) << lock;
        EXPECT_TRUE(ssatest::hasLine(*log, 'I',
                                     "[SsaServer] [SaveFailMsgToDB] Unable to save "
                                     "message to DB (Pending Transactions): LOCKED;"));
    }
}

// A database that another connection writes for a moment is waited for, not given up.
TEST_F(SsaStore, BrieflyLockedDatabaseIsWaitedFor) {
    ASSERT_TRUE(PendingTables::create(nullptr));
    ssa->setStoreBusyTimeout(Ssa::STORE_BUSY_TIMEOUT_MS);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(PendingTables::dbPath().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread writer([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
    });
    EXPECT_EQ(store("WAITED;"), 1);
    writer.join();
    sqlite3_close(other);
    EXPECT_EQ(pendingRecords(), std::vector<std::string>{"WAITED;"});
    EXPECT_FALSE(testsupport::fileExists(dayFile()));
}

// A reader that holds the table longer than the store waits for it: the store goes to the
// day file.
TEST_F(SsaStore, StoreDuringAResendReadGoesToTheDayFile) {
    ASSERT_TRUE(PendingTables::create(nullptr));
    EXPECT_EQ(store("FIRST;"), 1);
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(PendingTables::dbPath().c_str(), &reader), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reader, "select * from T_Pending_Transactions", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(store("DURING;"), 1);
    sqlite3_finalize(st);
    sqlite3_close(reader);
    EXPECT_EQ(openAllSealed(testsupport::readFile(dayFile())), std::vector<std::string>{"DURING;"});
    EXPECT_EQ(pendingRecords(), std::vector<std::string>{"FIRST;"});
    EXPECT_TRUE(log->has('E', "Error executing statement (sqlite3_step) sqlite3, error code: 5"));
}

// Both servers append to the day file without a lock: a long record (a receipt seals to more
// than a page) is written whole in one append, never cut by the other server's record.
TEST_F(SsaStore, LongRecordsAppendedAtOnceByTwoWritersStayWhole) {
    constexpr int kWriters = 2;
    constexpr int kRecordsEach = 150;
    const std::string receipt(6000, 'R');
    std::vector<std::vector<std::string>> sealed(kWriters);
    std::vector<std::string> expected;
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kRecordsEach; ++i) {
            const std::string record =
                "LONG;" + std::to_string(w) + ";" + std::to_string(i) + ";" + receipt + ";";
            sealed[w].push_back(SealedText::seal(record));
            expected.push_back(record);
        }
    }
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&sealed, w] {
            Ssa link(1, "127.0.0.1", "2024", nullptr);
            for (std::string& text : sealed[w]) link.SaveFailMsgToFile(&text[0]);
        });
    }
    for (std::thread& writer : writers) writer.join();
    std::vector<std::string> inFile = openAllSealed(testsupport::readFile(dayFile()));
    std::sort(inFile.begin(), inFile.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(inFile == expected)
        << "records in the day file: " << inFile.size()
        << ", not whole: " << std::count(inFile.begin(), inFile.end(), "<not sealed>");
}

// A full disk cuts no record in two: what the write left of it is taken back, the store says
// it failed, and the next record starts on its own.
TEST_F(SsaStore, ARecordTheDayFileCannotTakeWholeLeavesNothingOfIt) {
    std::string first = SealedText::seal("FIRST;");
    ASSERT_EQ(ssa->SaveFailMsgToFile(&first[0]), 0);
    std::string longRecord = SealedText::seal("LONG;" + std::string(6000, 'R') + ";");
    const auto run = logtest::runInChild([&] {
        logtest::limitFileSize(static_cast<rlim_t>(first.size() + kRoomLeft));
        const int result = ssa->SaveFailMsgToFile(&longRecord[0]);
        const bool told = ssatest::hasLine(*log, 'E', "Unable to write the Fail Msg string");
        ::_exit(result == 1 && told ? 0 : 1);
    });
    EXPECT_EQ(run.exitStatus, 0) << "the short write was not reported as a failure";
    EXPECT_EQ(run.err, "");
    std::string after = SealedText::seal("AFTER;");
    ASSERT_EQ(ssa->SaveFailMsgToFile(&after[0]), 0);
    EXPECT_EQ(testsupport::readFile(dayFile()), first + after);
}

TEST_F(SsaStore, NothingWritableGivesZero) {
    ASSERT_EQ(::mkdir(PendingTables::dbPath().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dayFile().c_str(), 0755), 0);
    EXPECT_EQ(store("LOST;"), 0);
    EXPECT_TRUE(ssatest::hasLine(*log, 'E',
                                 "Unable to open the file to write the Fail Msg, check the log"));
}

}  // namespace
