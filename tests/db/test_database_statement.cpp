// Compiled statements: every bind form, named parameters, reuse, failures.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "db/CppSQLite3.h"
#include "db/database_support.h"

namespace {

// Each test gets a fresh database file in the directory that TempDbDir provides. Because id is an
// integer primary key, the bound id becomes the rowid.
class DatabaseStatement : public TempDbDir {
  protected:
    void SetUp() override {
        TempDbDir::SetUp();
        db.open(dbPath().c_str());
        db.execDML(
            "create table v (id integer primary key, txt text, num, amount real, data blob)");
    }
    // The connection outlives every statement and query that a test compiles from it, because the
    // test's locals are destroyed before the fixture.
    CppSQLite3DB db;
};

// Four bytes stored as a blob and compared over their full length after the round trip, so the
// blob bind must use the length it is given.
const unsigned char kBytes[] = {0x00, 0x27, 0x01, 0xff};

}  // namespace

TEST_F(DatabaseStatement, EveryBindFormStoresItsValue) {
    // Positional parameters are numbered from 1, in the order of the columns of v.
    CppSQLite3Statement stmt = db.compileStatement("insert into v values (?, ?, ?, ?, ?)");
    stmt.bind(1, 10);
    // The apostrophe would break SQL built by concatenation, but as a bound value it is stored
    // exactly as given.
    stmt.bind(2, "l'importo");
    stmt.bind(3, -7);
    stmt.bind(4, 12.75);
    stmt.bind(5, kBytes, sizeof(kBytes));
    EXPECT_EQ(stmt.execDML(), 1);
    // Reset after each run: bound again and run again.
    stmt.bind(1, 11);
    stmt.bindNull(2);
    stmt.bindNull(3);
    stmt.bindNull(4);
    stmt.bindNull(5);
    EXPECT_EQ(stmt.execDML(), 1);
    // The second row's id was bound as 11, so that is also its rowid.
    EXPECT_EQ(db.lastRowId(), 11);

    // Ordering by id reads row 10 first, then row 11, whose four columns were all bound to NULL.
    CppSQLite3Query q = db.execQuery("select txt, num, amount, data from v order by id");
    EXPECT_STREQ(q.fieldValue(0), "l'importo");
    EXPECT_EQ(q.getIntField(1, 0), -7);
    EXPECT_DOUBLE_EQ(q.getFloatField(2, 0), 12.75);
    int length = 0;
    const unsigned char* data = q.getBlobField(3, length);
    ASSERT_EQ(length, 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 4),
              std::string(reinterpret_cast<const char*>(kBytes), 4));
    q.nextRow();
    for (int i = 0; i < 4; i++) EXPECT_TRUE(q.fieldIsNull(i)) << i;
}

TEST_F(DatabaseStatement, NamedParametersKeepTheirPrefix) {
    CppSQLite3Statement stmt = db.compileStatement(
        "insert into v (id, txt, num, amount, data) values (:id, @txt, $num, :amt, :d)");
    // Indexes follow the position in the SQL, so $num, the third parameter, is 3, and a name is
    // looked up with its prefix character.
    EXPECT_EQ(stmt.bindParameterIndex(":id"), 1);
    EXPECT_EQ(stmt.bindParameterIndex("$num"), 3);
    stmt.bind(":id", 5);
    stmt.bind("@txt", "cinque");
    stmt.bind("$num", 2.5);
    stmt.bindNull(":amt");
    stmt.bind(":d", kBytes, 2);
    EXPECT_EQ(stmt.execDML(), 1);
    EXPECT_EQ(db.execScalar("select count(*) from v where txt = 'cinque' and amount is null", 0),
              1);

    // A name without its prefix, a name in another case and an empty name all fail with the layer
    // code 1000, so name lookup is exact and case-sensitive.
    const struct {
        const char* name;
        const char* message;
    } invalid[] = {
        {"id", "Parameter 'id' is not valid for this statement"},
        {":ID", "Parameter ':ID' is not valid for this statement"},
        {"", "Parameter '' is not valid for this statement"},
    };
    for (const auto& c : invalid) {
        expectDbError([&] { stmt.bind(c.name, 1); }, 1000, layerMessage(c.message));
    }
    // A null name is reported as an empty name instead of being dereferenced.
    expectDbError([&] { stmt.bindParameterIndex(nullptr); }, 1000,
                  layerMessage("Parameter '' is not valid for this statement"));
}

TEST_F(DatabaseStatement, LongParameterNamesNeverOverflowTheMessage) {
    // A colon followed by kMaxReportedParameterName - 1 characters has kMaxReportedParameterName
    // characters, which the assertion fixes at 83. That is the longest name still echoed in the
    // error, and tooLong, at 84, gets the generic "too long" message.
    const std::string fits =
        ":" + std::string(CppSQLite3Statement::kMaxReportedParameterName - 1, 'p');
    ASSERT_EQ(fits.size(), 83u);
    const std::string tooLong = fits + "p";
    const std::string huge = ":" + std::string(5000, 'h');
    CppSQLite3Statement stmt = db.compileStatement("select 1");
    expectDbError([&] { stmt.bindParameterIndex(fits.c_str()); }, 1000,
                  layerMessage("Parameter '" + fits + "' is not valid for this statement"));
    expectDbError([&] { stmt.bindParameterIndex(tooLong.c_str()); }, 1000,
                  layerMessage("Parameter name too long"));
    expectDbError([&] { stmt.bind(huge.c_str(), "x"); }, 1000,
                  layerMessage("Parameter name too long"));

    // A long name that the statement has is bound as usual.
    const std::string longValid = ":" + std::string(200, 'v');
    CppSQLite3Statement named = db.compileStatement(("select " + longValid).c_str());
    named.bind(longValid.c_str(), 9);
    CppSQLite3Query q = named.execQuery();
    EXPECT_EQ(q.getIntField(0, 0), 9);
}

TEST_F(DatabaseStatement, IndexOutsideTheParametersIsARangeError) {
    CppSQLite3Statement stmt = db.compileStatement("insert into v (id, txt) values (?, ?)");
    // Index 3 is past the two parameters, and 0 and -1 are below the first. Each case gives
    // SQLite's SQLITE_RANGE (25) with a message that names the kind of bind.
    const std::vector<std::pair<std::function<void()>, const char*>> binds = {
        {[&] { stmt.bind(3, "x"); }, "SQLITE_RANGE[25]: Error binding string param"},
        {[&] { stmt.bind(3, 1); }, "SQLITE_RANGE[25]: Error binding int param"},
        {[&] { stmt.bind(0, 1.0); }, "SQLITE_RANGE[25]: Error binding double param"},
        {[&] { stmt.bind(-1, kBytes, 4); }, "SQLITE_RANGE[25]: Error binding blob param"},
        {[&] { stmt.bindNull(3); }, "SQLITE_RANGE[25]: Error binding NULL param"},
    };
    for (const auto& b : binds) expectDbError(b.first, SQLITE_RANGE, b.second);
    // A negative blob length is rejected as SQLITE_MISUSE (21), not as a range error.
    expectDbError([&] { stmt.bind(1, kBytes, -1); }, SQLITE_MISUSE,
                  "SQLITE_MISUSE[21]: Error binding blob param");
}

// A query run from a statement borrows its handle, so finalizing the query leaves the statement
// alive and the next round can rebind and run it.
TEST_F(DatabaseStatement, QueryOnAStatementLeavesItWithTheStatement) {
    db.execDML("insert into v (id, txt) values (1, 'a'); insert into v (id, txt) values (2, 'b')");
    CppSQLite3Statement stmt = db.compileStatement("select txt from v where id >= ? order by id");
    for (int round = 0; round < 2; round++) {
        stmt.bind(1, 1);
        {
            CppSQLite3Query q = stmt.execQuery();
            EXPECT_STREQ(q.fieldValue(0), "a");
            q.nextRow();
            EXPECT_STREQ(q.fieldValue(0), "b");
            q.nextRow();
            EXPECT_TRUE(q.eof());
            q.finalize();  // not its statement: left alone
            EXPECT_TRUE(q.eof());
        }
        // The reset is needed before the next bind and run, because the statement's cursor ended
        // at eof in this round.
        stmt.reset();
    }
    stmt.bind(1, 5);
    CppSQLite3Query none = stmt.execQuery();
    EXPECT_TRUE(none.eof());
    stmt.reset();
    stmt.finalize();
    // A second finalize on an already finalized statement does nothing.
    stmt.finalize();
    db.close();
}

TEST_F(DatabaseStatement, FailedRunsResetTheStatementForTheNextOne) {
    CppSQLite3Statement stmt = db.compileStatement("insert into v (id) values (?)");
    stmt.bind(1, 1);
    EXPECT_EQ(stmt.execDML(), 1);
    // The failed run with the duplicate id 1 resets the statement itself, so the next bind and run
    // succeed without an explicit reset.
    expectDbError([&] { stmt.execDML(); }, SQLITE_CONSTRAINT,
                  "SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: v.id");
    stmt.bind(1, 2);
    EXPECT_EQ(stmt.execDML(), 1);

    // A step failing under a cursor of the statement: the statement stays usable and is
    // finalized once, by its own object.
    CppSQLite3Statement failing = db.compileStatement(
        "select case when id = ? then abs(-9223372036854775808) else id end "
        "from v order by id");
    failing.bind(1, 2);
    CppSQLite3Query q = failing.execQuery();
    EXPECT_EQ(q.getIntField(0, 0), 1);
    expectDbError([&] { q.nextRow(); }, SQLITE_ERROR, "SQLITE_ERROR[1]: integer overflow");
    // After the failed step the query holds no handle, but the statement still does. It is rebound
    // to 99, which matches no row and so does not overflow, and run again.
    expectDbError([&] { q.eof(); }, 1000, layerMessage("Null Virtual Machine pointer"));
    failing.bind(1, 99);
    CppSQLite3Query again = failing.execQuery();
    EXPECT_EQ(again.getIntField(0, 0), 1);
    again.nextRow();
    EXPECT_EQ(again.getIntField(0, 0), 2);

    // Compile failures carry SQLite's own code and message, with no layer prefix.
    expectDbError([&] { db.compileStatement("insert into missing values (1)"); }, SQLITE_ERROR,
                  "SQLITE_ERROR[1]: no such table: missing");
    expectDbError([&] { db.execQuery("selec"); }, SQLITE_ERROR,
                  "SQLITE_ERROR[1]: near \"selec\": syntax error");
}

TEST_F(DatabaseStatement, StatementWithoutConnectionOrHandle) {
    // A default-constructed statement has neither a connection nor a handle. Running it reports
    // "Database not open", binding reports the null handle, and reset and finalize do nothing.
    CppSQLite3Statement none;
    expectDbError([&] { none.execDML(); }, 1000, layerMessage("Database not open"));
    expectDbError([&] { none.execQuery(); }, 1000, layerMessage("Database not open"));
    const std::string noVm = layerMessage("Null Virtual Machine pointer");
    expectDbError([&] { none.bind(1, 1); }, 1000, noVm);
    expectDbError([&] { none.bind(":a", "x"); }, 1000, noVm);
    expectDbError([&] { none.bindNull(1); }, 1000, noVm);
    none.reset();
    none.finalize();

    CppSQLite3Statement stmt = db.compileStatement("insert into v (id) values (1)");
    // Copy construction moves the handle, so the source is left without one and its next run
    // fails.
    CppSQLite3Statement taken(stmt);  // hands the statement over
    expectDbError([&] { stmt.execDML(); }, 1000, noVm);
    EXPECT_EQ(taken.execDML(), 1);
    // Assignment moves the handle back the same way, leaving taken empty.
    stmt = taken;
    expectDbError([&] { taken.bind(1, 1); }, 1000, noVm);
    stmt.finalize();
    expectDbError([&] { stmt.execDML(); }, 1000, noVm);

    // Whitespace-only SQL compiles to no handle, so running it gives the null-handle error instead
    // of doing nothing.
    CppSQLite3Statement empty = db.compileStatement("   ");
    expectDbError([&] { empty.execDML(); }, 1000, noVm);
}
