// The rows of the pending tables through the one mechanism the notifications and the BMP
// records share: stores with bound values (the BMP table created when missing, the
// notification table never), reads in ID order that the caller can stop, deletes by ID, and
// how a store reports a database it cannot use.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "db/CppSQLite3Exception.h"
#include "db/PendingRows.h"
#include "db/PendingTables.h"
#include "support/pending_bmp_rows.h"
#include "support/test_home.h"

namespace {

using PendingRows::Stored;

// The busy timeout is kept short so that the locked-database test fails in milliseconds instead of
// waiting.
constexpr int kShortBusyMs = 100;

class PendingRowsTest : public ::testing::Test {
  protected:
    // Every test starts from a reset home, and the tests depend on this, since they expect the
    // pending tables to be absent until something creates them.
    void SetUp() override { testsupport::resetHome(); }

    // Copies every row, because the callback returns true and never stops the read.
    static std::vector<PendingRows::Row> readAll(const PendingRows::Table& table) {
        std::vector<PendingRows::Row> rows;
        PendingRows::read(table, kShortBusyMs, [&rows](PendingRows::Row& row) {
            rows.push_back(row);
            return true;
        });
        return rows;
    }
};

// Quotes and SQL fragments are stored verbatim, which shows the text is bound as a value and not
// spliced into the SQL. Each stored length equals the text's byte count, and the ids rise in store
// order.
TEST_F(PendingRowsTest, ABmpStoreCreatesItsTableAndKeepsEveryCharacterWithItsLength) {
    const std::vector<std::string> texts = {
        "SIG;VX00000000004711;030;O'Brien;'';07",
        "SIG;x'); drop table T_Pending_BMP; --;11",
        "UNO",
    };
    for (const std::string& text : texts) {
        // The first BMP store creates T_Pending_BMP, since no test has created it in the reset
        // home.
        const Stored stored = PendingRows::store(PendingRows::BMP, text.c_str(), kShortBusyMs);
        EXPECT_TRUE(stored.ok) << text << ": " << stored.message;
        EXPECT_EQ(stored.changed, 1) << text;
    }
    const std::vector<testsupport::BmpRow> rows = testsupport::bmpRows();
    ASSERT_EQ(rows.size(), texts.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].text, texts[i]);
        EXPECT_EQ(rows[i].length, static_cast<long>(texts[i].size()));
        if (i > 0) {
            EXPECT_GT(rows[i].id, rows[i - 1].id);
        }
    }
}

TEST_F(PendingRowsTest, ANotificationStoreNeverCreatesItsTable) {
    // Without its table, a notification store fails at the Prepare stage and names the table in
    // its message. Only after PendingTables::create does the same store succeed.
    const Stored stored = PendingRows::store(PendingRows::TRANSACTIONS, "PEL;A;", kShortBusyMs);
    EXPECT_FALSE(stored.ok);
    EXPECT_EQ(stored.failedAt, Stored::Stage::Prepare);
    EXPECT_NE(stored.message.find("T_Pending_Transactions"), std::string::npos) << stored.message;
    ASSERT_TRUE(PendingTables::create(nullptr));
    EXPECT_TRUE(PendingRows::store(PendingRows::TRANSACTIONS, "PEL;A;", kShortBusyMs).ok);
    const std::vector<PendingRows::Row> rows = readAll(PendingRows::TRANSACTIONS);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text, "PEL;A;");
    EXPECT_EQ(rows[0].length, 6);  // a table without a length column: the text's
}

TEST_F(PendingRowsTest, AStoreIntoADatabaseAnotherConnectionWritesFailsAtItsStep) {
    ASSERT_TRUE(PendingTables::create(nullptr));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(PendingTables::dbPath().c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE makes the other connection hold the write lock, so the store prepares
    // normally but its step waits out kShortBusyMs and returns SQLITE_BUSY.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    const Stored stored = PendingRows::store(PendingRows::BMP, "LOCKED", kShortBusyMs);
    // The lock is released before the checks, so that bmpRows can read the table without being
    // blocked.
    sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_FALSE(stored.ok);
    EXPECT_EQ(stored.failedAt, Stored::Stage::Execute);
    EXPECT_EQ(stored.code, SQLITE_BUSY);
    EXPECT_TRUE(testsupport::bmpRows().empty());
}

TEST_F(PendingRowsTest, ReadsGoInIdOrderUntilTheCallerStopsAndDeletesTakeOnlyTheirIds) {
    testsupport::insertBmpRows({"A", "BB", "CCC", "DDDD"});
    std::vector<std::string> seen;
    // The callback stops the read by returning false. read returns how many rows it handed over,
    // here 2, counting the row whose callback returned false.
    const std::size_t taken =
        PendingRows::read(PendingRows::BMP, kShortBusyMs, [&seen](PendingRows::Row& row) {
            seen.push_back(row.text);
            return seen.size() < 2;
        });
    EXPECT_EQ(taken, 2u);
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "BB"}));

    const std::vector<PendingRows::Row> rows = readAll(PendingRows::BMP);
    ASSERT_EQ(rows.size(), 4u);
    std::vector<std::pair<long, int>> deleted;
    // remove reports each id with the number of rows it deleted. An id that no row has, such as
    // rows[3].id + 100, reports 0 instead of failing.
    PendingRows::remove(PendingRows::BMP, {rows[0].id, rows[2].id, rows[3].id + 100}, kShortBusyMs,
                        [&deleted](long id, int changed) { deleted.emplace_back(id, changed); });
    EXPECT_EQ(deleted, (std::vector<std::pair<long, int>>{
                           {rows[0].id, 1}, {rows[2].id, 1}, {rows[3].id + 100, 0}}));
    EXPECT_EQ(testsupport::bmpTexts(), (std::vector<std::string>{"BB", "DDDD"}));
}

TEST_F(PendingRowsTest, ReadsAndDeletesWithoutTheTableRaiseTheDatabaseError) {
    // Unlike store, which reports failure in its result, read and remove throw the database
    // exception when the table is missing.
    EXPECT_THROW(readAll(PendingRows::BMP), CppSQLite3Exception);
    EXPECT_THROW(PendingRows::remove(PendingRows::BMP, {1}, kShortBusyMs, nullptr),
                 CppSQLite3Exception);
}

}  // namespace
