// Bounded wait for a lock that a second connection holds on the same database file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "db/CppSQLite3.h"
#include "db/database_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds since start, on the steady clock so changes to the system time cannot distort
// the wait.
long long millisSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A second connection (as the other server process would be) holding an exclusive lock.
class DatabaseBusy : public TempDbDir {
  protected:
    // The table is made through a connection that is then closed. After that, holder takes an
    // exclusive lock and keeps it for the rest of the test.
    void SetUp() override {
        TempDbDir::SetUp();
        CppSQLite3DB setup;
        setup.open(dbPath().c_str());
        setup.execDML("create table t (a integer)");
        setup.close();
        holder.open(dbPath().c_str());
        holder.execDML("begin exclusive");
    }
    CppSQLite3DB holder;
};

}  // namespace

TEST_F(DatabaseBusy, ShortTimeOutGivesUpWithBusy) {
    struct Case {
        int timeoutMs;
        bool setBeforeOpen;
    };
    // A timeout of 0 fails at once. 200 is set after opening. 150 is set before opening and must
    // carry over to open.
    for (Case c : {Case{0, false}, Case{200, false}, Case{150, true}}) {
        SCOPED_TRACE(c.timeoutMs);
        CppSQLite3DB db;
        if (c.setBeforeOpen) db.setBusyTimeout(c.timeoutMs);
        db.open(dbPath().c_str());
        if (!c.setBeforeOpen) db.setBusyTimeout(c.timeoutMs);
        Clock::time_point start = Clock::now();
        expectDbError([&] { db.execDML("insert into t values (1)"); }, SQLITE_BUSY,
                      "SQLITE_BUSY[5]: database is locked");
        long long waited = millisSince(start);
        // The wait must reach at least 80% of the timeout, for example 160 ms of 200, and stay
        // well under 3 s beyond it.
        EXPECT_GE(waited, c.timeoutMs * 8 / 10);
        EXPECT_LT(waited, c.timeoutMs + 3000);
        // Under an exclusive lock a read is refused as well.
        expectDbError([&] { db.execQuery("select * from t"); }, SQLITE_BUSY,
                      "SQLITE_BUSY[5]: database is locked");
    }
}

TEST_F(DatabaseBusy, DefaultTimeOutWaitsForTheLockToGo) {
    CppSQLite3DB db;
    db.open(dbPath().c_str());  // 60000 ms unless set otherwise
    // The thread commits after 300 ms and so releases the lock while the insert is still waiting.
    std::thread release([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder.execDML("commit");
    });
    Clock::time_point start = Clock::now();
    EXPECT_EQ(db.execDML("insert into t values (1)"), 1);
    long long waited = millisSince(start);
    release.join();
    // The lower bound of 200 ms, below the 300 ms sleep, leaves room for timing slack.
    EXPECT_GE(waited, 200);
    EXPECT_LT(waited, 30000);
    // The insert went through once the lock was released, so the table now holds its row.
    EXPECT_EQ(db.execScalar("select count(*) from t", 0), 1);
}
