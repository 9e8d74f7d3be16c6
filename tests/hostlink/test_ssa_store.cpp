// Store of failed notifications: the pending table (created by the start-up helper), the
// set-aside table for a record longer than the link frames, and the day file when the database
// is locked, lacks the table or cannot be opened, or the store fails in any other way; in each
// the record is sealed and whole, never in clear.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>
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
using ssatest::setAsideRows;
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

// A record longer than the link frames (4999 characters) never reaches the host: kept whole in
// the set-aside table, sealed, with its reason and one ERROR line naming it, never in the
// pending table whose rows are sent.
const std::string OVER_LENGTH_REASON = "record over 4999 characters";

std::string recordOf(std::size_t length) {
    return RECEIPT_KIND + std::string(length - RECEIPT_KIND.size() - 1, 'R') + ";";
}

// The records the set-aside rows hold, opened; each row checked to have no pending ID and the
// over-length reason.
std::vector<std::string> setAsideRecords() {
    std::vector<std::string> records;
    for (const ssatest::SetAside& row : setAsideRows()) {
        EXPECT_EQ(row.pendingId, 0);
        EXPECT_EQ(row.reason, OVER_LENGTH_REASON);
        std::string record;
        records.push_back(testsupport::openSealed(row.text, record) ? record : "<not opened>");
    }
    return records;
}

TEST_F(SsaStore, ARecordLongerThanTheLinkFramesIsSetAsideWholeAndSealed) {
    for (const bool tablesMade : {true, false}) {
        testsupport::resetHome();
        log->clear();
        // A vantor-only installation has no pending table: the set-aside table is made anyway.
        if (tablesMade) {
            ASSERT_TRUE(PendingTables::create(nullptr));
        }
        const std::string longest = recordOf(4999);
        const std::string over = recordOf(5000);
        const std::string receipt = recordOf(6000);
        EXPECT_EQ(store(over), 1);
        EXPECT_EQ(store(receipt), 1);
        EXPECT_EQ(store(longest), 1);
        EXPECT_EQ(setAsideRecords(), (std::vector<std::string>{over, receipt})) << tablesMade;
        EXPECT_EQ(pendingRecords(),
                  tablesMade ? std::vector<std::string>{longest} : std::vector<std::string>{});
        EXPECT_EQ(testsupport::homeFilesHolding(CARD), std::vector<std::string>{});
        for (const std::size_t length : {5000u, 6000u}) {
            EXPECT_TRUE(log->has('E', "Notification record of " + std::to_string(length) +
                                          " characters not sent (" + OVER_LENGTH_REASON +
                                          "): kept in T_Set_Aside_Transactions"))
                << log->dump();
        }
        EXPECT_EQ(log->count('E', "not sent"), 2);
        // Without the pending table the one record the link frames goes to the day file.
        EXPECT_EQ(testsupport::fileExists(dayFile())
                      ? openAllSealed(testsupport::readFile(dayFile()))
                      : std::vector<std::string>{},
                  tablesMade ? std::vector<std::string>{} : std::vector<std::string>{longest});
    }
}

// The set-aside table that cannot take the record: the day file keeps it, sealed and whole.
TEST_F(SsaStore, ARecordTheSetAsideTableRefusesGoesToTheDayFile) {
    ASSERT_EQ(::mkdir(PendingTables::dbPath().c_str(), 0755), 0);  // not a database file
    const std::string over = recordOf(5200);
    EXPECT_EQ(store(over), 1);
    EXPECT_EQ(openAllSealed(testsupport::readFile(dayFile())), std::vector<std::string>{over});
    EXPECT_TRUE(log->has('E', "Notification record of 5200 characters not sent (" +
                                  OVER_LENGTH_REASON + "): not taken by T_Set_Aside_Transactions"))
        << log->dump();
}

// vantor stores through sendTransactions: an over-length record it asks to keep is set aside
// (it is never framed, so no host is asked); the resend's own attempts keep nothing.
TEST_F(SsaStore, AnOverLengthRecordSentWithSaveOnFailIsSetAside) {
    ASSERT_TRUE(PendingTables::create(nullptr));
    const std::string over = recordOf(5200);
    std::vector<char> result(2048, '\0');
    EXPECT_EQ(ssa->sendTransactions(over, false, result.data()), 0);
    EXPECT_TRUE(setAsideRows().empty());
    EXPECT_EQ(ssa->sendTransactions(over, true, result.data()), 0);
    EXPECT_EQ(setAsideRecords(), std::vector<std::string>{over});
    EXPECT_TRUE(pendingRows().empty());
    EXPECT_FALSE(log->has('I', "Connecting with server"));
    EXPECT_FALSE(testsupport::fileExists(dayFile()));
}

// A logger that throws, once, on the first line holding trigger: a failure inside the store.
class ThrowingLogger : public RecordingLogger {
  public:
    ThrowingLogger(std::string part, std::function<void()> thrower)
        : trigger(std::move(part)), raise(std::move(thrower)) {}
    void log(Log::LogGravity::Value level, bool* forceEncrypt, const std::string& text) override {
        RecordingLogger::log(level, forceEncrypt, text);
        if (thrown || text.find(trigger) == std::string::npos) return;
        thrown = true;
        raise();
    }
    bool thrown = false;

  private:
    std::string trigger;
    std::function<void()> raise;
};

// Whatever the store throws (a standard exception or any other) stays inside it: the record
// goes to the day file once when no table holds it yet, and nowhere else when one does.
TEST_F(SsaStore, AStoreThatThrowsKeepsTheRecordOnce) {
    const std::string over = recordOf(5200);
    const struct {
        const char* name;
        bool database;  // a usable database with its tables, else a directory in its place
        std::string record;
        const char* trigger;
        bool inTable;  // the table held the record when the store threw
    } rows[] = {
        {"no table took it", false, RECEIPT_KIND, "Unable to save message to DB", false},
        {"after the pending row", true, RECEIPT_KIND, "Message successfully saved", true},
        {"after the set-aside row", true, over, "kept in T_Set_Aside_Transactions", true},
    };
    const std::function<void()> raises[] = {
        [] { throw std::runtime_error("logger down"); },
        [] { throw 7; },
    };
    for (const auto& row : rows) {
        for (const auto& raise : raises) {
            testsupport::resetHome();
            if (row.database)
                ASSERT_TRUE(PendingTables::create(nullptr));
            else
                ASSERT_EQ(::mkdir(PendingTables::dbPath().c_str(), 0755), 0);
            auto throwing = std::make_shared<ThrowingLogger>(row.trigger, raise);
            Ssa link(1, "127.0.0.1", "2024", throwing);
            std::vector<char> text(row.record.begin(), row.record.end());
            text.push_back('\0');
            int stored = -1;
            EXPECT_NO_THROW(stored = link.SaveFailMsgToDB(text.data())) << row.name;
            EXPECT_TRUE(throwing->thrown) << row.name;
            EXPECT_EQ(stored, 1) << row.name;
            const std::vector<std::string> inDayFile =
                testsupport::fileExists(dayFile()) ? openAllSealed(testsupport::readFile(dayFile()))
                                                   : std::vector<std::string>{};
            EXPECT_EQ(inDayFile, row.inTable ? std::vector<std::string>{}
                                             : std::vector<std::string>{row.record})
                << row.name;
            const std::size_t inTables = pendingRows().size() + setAsideRows().size();
            EXPECT_EQ(inTables, row.inTable ? 1u : 0u) << row.name;
            EXPECT_TRUE(throwing->has('E', "Error storing the notification: ")) << row.name;
        }
    }
}

}  // namespace
