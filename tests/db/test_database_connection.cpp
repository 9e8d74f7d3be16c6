// Connection, one-call execution, cursor, scalar queries, result tables and tableExists.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "db/CppSQLite3.h"
#include "db/database_support.h"

namespace {

// Row 1 has every value. Row 2 has a null amount and null data. Row 3 has a null name. The query
// tests depend on this layout.
class DatabaseConnection : public TempDbDir {
  protected:
    void SetUp() override {
        TempDbDir::SetUp();
        db.open(dbPath().c_str());
        db.execDML(
            "create table t (id integer primary key, name varchar(20), amount real, data blob);"
            "insert into t values (1, 'uno', 1.5, x'00ff');"
            "insert into t values (2, 'due', null, null);"
            "insert into t values (3, null, 3.25, null);");
    }
    CppSQLite3DB db;
};

}  // namespace

TEST_F(TempDbDir, EveryUseOfAClosedConnectionIsRefused) {
    CppSQLite3DB db;
    // Each use must fail with code 1000 "Database not open", both before any open and after close.
    const std::vector<std::pair<const char*, std::function<void()>>> uses = {
        {"execDML", [&] { db.execDML("create table t (a)"); }},
        {"execQuery", [&] { db.execQuery("select 1"); }},
        {"execScalar", [&] { db.execScalar("select 1", 0); }},
        {"getTable", [&] { db.getTable("select 1"); }},
        {"compileStatement", [&] { db.compileStatement("select 1"); }},
        {"tableExists", [&] { db.tableExists("t"); }},
        {"lastRowId", [&] { db.lastRowId(); }},
    };
    for (const auto& use : uses) {
        SCOPED_TRACE(use.first);
        expectDbError(use.second, 1000, layerMessage("Database not open"));
    }
    db.close();             // nothing to close: no error
    db.setBusyTimeout(10);  // stored for the next open
    db.open(dbPath().c_str());
    db.close();
    for (const auto& use : uses) {
        SCOPED_TRACE(use.first);
        expectDbError(use.second, 1000, layerMessage("Database not open"));
    }
}

TEST_F(TempDbDir, OpenCreatesTheFileAndReportsWhatSQLiteRefuses) {
    CppSQLite3DB db;
    // Opening a path that does not exist creates the file. A second connection then finds the
    // table in it.
    db.open(dbPath("new.db").c_str());
    db.execDML("create table a (x)");
    db.close();
    CppSQLite3DB again;
    again.open(dbPath("new.db").c_str());
    EXPECT_TRUE(again.tableExists("a"));

    CppSQLite3DB bad;
    // SQLite's own code and text go into the exception. After a failed open the connection counts
    // as not open.
    expectDbError([&] { bad.open(dbPath("missing/dir/x.db").c_str()); }, SQLITE_CANTOPEN,
                  "SQLITE_CANTOPEN[14]: unable to open database file");
    expectDbError([&] { bad.execDML("select 1"); }, 1000, layerMessage("Database not open"));
}

TEST_F(DatabaseConnection, CloseWithAnOpenQueryKeepsTheConnection) {
    {
        CppSQLite3Query q = db.execQuery("select id from t");
        // Close is refused while a query still holds a statement. The connection and the query
        // both stay usable.
        expectDbError([&] { db.close(); }, 1000, layerMessage("Unable to close database"));
        EXPECT_EQ(db.execScalar("select count(*) from t", 0), 3);
        EXPECT_EQ(q.getIntField(0), 1);
    }
    // Once the query is gone, close succeeds. A second close does nothing.
    db.close();
    db.close();
    expectDbError([&] { db.execDML("select 1"); }, 1000, layerMessage("Database not open"));
}

TEST_F(DatabaseConnection, ExecDMLCountsChangedRowsAndReportsSQLiteErrors) {
    // execDML returns the number of rows changed: 2 updated, 0 deleted, 1 inserted.
    EXPECT_EQ(db.execDML("update t set amount = 0 where id >= 2"), 2);
    EXPECT_EQ(db.execDML("delete from t where id = 99"), 0);
    EXPECT_EQ(db.execDML("insert into t (name) values ('quattro')"), 1);
    // The insert gave no id, so the new row gets the next rowid after 3.
    EXPECT_EQ(db.lastRowId(), 4);

    // SQLite errors have the form NAME[code]: message, with SQLite's own text.
    expectDbError([&] { db.execDML("selec 1"); }, SQLITE_ERROR,
                  "SQLITE_ERROR[1]: near \"selec\": syntax error");
    expectDbError([&] { db.execDML("insert into t (id) values (1)"); }, SQLITE_CONSTRAINT,
                  "SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: t.id");
    expectDbError([&] { db.execDML("delete from missing"); }, SQLITE_ERROR,
                  "SQLITE_ERROR[1]: no such table: missing");
}

TEST_F(DatabaseConnection, QueryWalksTheRowsWithTypedAccess) {
    CppSQLite3Query q = db.execQuery("select id, name, amount, data from t order by id");
    ASSERT_EQ(q.numFields(), 4);
    EXPECT_STREQ(q.fieldName(1), "name");
    EXPECT_STREQ(q.fieldDeclType(1), "varchar(20)");
    EXPECT_EQ(q.fieldDataType(0), SQLITE_INTEGER);
    EXPECT_EQ(q.fieldIndex("amount"), 2);

    ASSERT_FALSE(q.eof());
    EXPECT_STREQ(q.fieldValue(0), "1");
    EXPECT_STREQ(q.fieldValue("name"), "uno");
    EXPECT_DOUBLE_EQ(q.getFloatField("amount", -1), 1.5);
    int length = 0;
    const unsigned char* blob = q.getBlobField("data", length);
    ASSERT_EQ(length, 2);
    EXPECT_EQ(blob[0], 0x00);
    EXPECT_EQ(blob[1], 0xff);

    q.nextRow();
    EXPECT_EQ(q.getIntField("id", -1), 2);
    // Row 2 has a null amount and null data, so each typed getter returns its default. The 64-bit
    // default of 1 << 40 comes back whole.
    EXPECT_TRUE(q.fieldIsNull("amount"));
    EXPECT_DOUBLE_EQ(q.getFloatField(2, -1.0), -1.0);
    EXPECT_EQ(q.getIntField(3, 77), 77);
    EXPECT_EQ(q.getInt64Field(3, 1LL << 40), 1LL << 40);

    q.nextRow();
    EXPECT_EQ(q.getInt64Field(0, -1), 3);
    // A null text gives a null pointer from fieldValue, while getStringField returns its default.
    EXPECT_EQ(q.fieldValue(1), nullptr);
    EXPECT_STREQ(q.getStringField(1, "vuoto"), "vuoto");
    // Row 3 has an amount of 3.25, so that field is not null.
    EXPECT_FALSE(q.fieldIsNull(2));

    q.nextRow();
    EXPECT_TRUE(q.eof());
    q.nextRow();  // stays at its end instead of starting over
    EXPECT_TRUE(q.eof());
}

TEST_F(DatabaseConnection, QueryRejectsBadColumnsAndMissingStatements) {
    CppSQLite3Query q = db.execQuery("select id, name from t");
    const std::string index = layerMessage("Invalid field index requested");
    const std::string name = layerMessage("Invalid field name requested");
    expectDbError([&] { q.fieldValue(-1); }, 1000, index);
    // Valid indexes run from 0 to numFields() - 1, so both -1 and numFields() are refused.
    expectDbError([&] { q.fieldValue(q.numFields()); }, 1000, index);
    expectDbError([&] { q.getIntField(2, 0); }, 1000, index);
    expectDbError([&] { q.fieldName(5); }, 1000, index);
    // Field names must match exactly: "ID" does not find "id", and a null name is refused.
    expectDbError([&] { q.fieldIndex("ID"); }, 1000, name);
    expectDbError([&] { q.fieldIndex(nullptr); }, 1000, name);
    expectDbError([&] { q.getStringField("nome", ""); }, 1000, name);

    CppSQLite3Query none;
    const std::string noVm = layerMessage("Null Virtual Machine pointer");
    // A cursor built without a statement refuses every access, but finalize is allowed on it.
    expectDbError([&] { none.eof(); }, 1000, noVm);
    expectDbError([&] { none.nextRow(); }, 1000, noVm);
    expectDbError([&] { none.numFields(); }, 1000, noVm);
    expectDbError([&] { none.fieldIndex("id"); }, 1000, noVm);
    none.finalize();

    // A text without any statement gives no cursor.
    expectDbError([&] { db.execQuery("  -- nothing\n"); }, 1000, noVm);
}

TEST_F(DatabaseConnection, QueryFailuresCarrySQLiteCodeAndText) {
    expectDbError([&] { db.execQuery("select * from missing"); }, SQLITE_ERROR,
                  "SQLITE_ERROR[1]: no such table: missing");

    // The second row fails at run time: the cursor drops its statement.
    CppSQLite3Query q = db.execQuery(
        "select case when id = 2 then abs(-9223372036854775808) else id end from t order by id");
    EXPECT_EQ(q.getIntField(0), 1);
    expectDbError([&] { q.nextRow(); }, SQLITE_ERROR, "SQLITE_ERROR[1]: integer overflow");
    expectDbError([&] { q.eof(); }, 1000, layerMessage("Null Virtual Machine pointer"));
    db.close();  // nothing left open
}

TEST_F(DatabaseConnection, QueryCopiesHandTheStatementOver) {
    CppSQLite3Query first = db.execQuery("select name from t order by id");
    // Copying moves the statement: the source is left without one.
    CppSQLite3Query second(first);
    expectDbError([&] { first.eof(); }, 1000, layerMessage("Null Virtual Machine pointer"));
    EXPECT_STREQ(second.fieldValue(0), "uno");

    CppSQLite3Query third = db.execQuery("select 42");
    third = second;  // finalizes its own statement first
    EXPECT_STREQ(third.fieldValue(0), "uno");
    expectDbError([&] { second.eof(); }, 1000, layerMessage("Null Virtual Machine pointer"));
    third.finalize();
    db.close();  // every statement is gone
}

TEST_F(DatabaseConnection, ScalarQueries) {
    EXPECT_EQ(db.execScalar("select count(*) from t", -1), 3);
    // A null value or a null aggregate row gives the default. No row at all, or a statement with
    // no result column, throws "Invalid scalar query".
    EXPECT_EQ(db.execScalar("select amount from t where id = 2", -5), -5);
    EXPECT_EQ(db.execScalar("select max(id) from t where id > 99", 8), 8);
    expectDbError([&] { db.execScalar("select id from t where id > 99", 0); }, 1000,
                  layerMessage("Invalid scalar query"));
    expectDbError([&] { db.execScalar("delete from t where id = 99", 0); }, 1000,
                  layerMessage("Invalid scalar query"));
    db.close();  // the scalar queries released their statements
}

TEST_F(DatabaseConnection, TableOfOneValue) {
    CppSQLite3Table table = db.getTable("select 1 as a");
    EXPECT_EQ(table.numFields(), 1);
    EXPECT_EQ(table.numRows(), 1);
    EXPECT_STREQ(table.fieldName(0), "a");
    EXPECT_STREQ(table.fieldValue(0), "1");
    EXPECT_EQ(table.getIntField(0, 7), 1);
    // This table has one row, so only row 0 is valid.
    expectDbError([&] { table.setRow(1); }, 1000, layerMessage("Invalid row index requested"));
    expectDbError([&] { table.setRow(-1); }, 1000, layerMessage("Invalid row index requested"));
}

TEST_F(DatabaseConnection, TableRowsNullsAndNames) {
    CppSQLite3Table table = db.getTable("select id, name, amount from t order by id");
    ASSERT_EQ(table.numRows(), 3);
    table.setRow(1);
    EXPECT_EQ(table.getIntField("id", 0), 2);
    EXPECT_STREQ(table.fieldValue("name"), "due");
    EXPECT_TRUE(table.fieldIsNull("amount"));
    EXPECT_DOUBLE_EQ(table.getFloatField(2, 9.5), 9.5);
    table.setRow(2);
    EXPECT_TRUE(table.fieldIsNull(1));
    EXPECT_STREQ(table.getStringField("name", "-"), "-");
    EXPECT_DOUBLE_EQ(table.getFloatField("amount", 0), 3.25);
    EXPECT_EQ(table.getIntField("amount", 0), 3);  // leading number of the text
    table.setRow(0);
    EXPECT_EQ(table.getIntField("name", -1), 0);  // no leading number

    const std::string index = layerMessage("Invalid field index requested");
    expectDbError([&] { table.fieldValue(3); }, 1000, index);
    expectDbError([&] { table.fieldName(-1); }, 1000, index);
    expectDbError([&] { table.fieldValue("Name"); }, 1000,
                  layerMessage("Invalid field name requested"));
    expectDbError([&] { table.fieldValue(static_cast<const char*>(nullptr)); }, 1000,
                  layerMessage("Invalid field name requested"));

    // Copying a table moves its results and leaves the source empty. finalize also drops them.
    CppSQLite3Table moved(table);
    expectDbError([&] { table.numRows(); }, 1000, layerMessage("Null Results pointer"));
    EXPECT_EQ(moved.numRows(), 3);
    moved.finalize();
    expectDbError([&] { moved.fieldValue(0); }, 1000, layerMessage("Null Results pointer"));

    CppSQLite3Table empty = db.getTable("select id from t where id > 99");
    EXPECT_EQ(empty.numRows(), 0);
    // With zero rows, reading any field throws.
    EXPECT_THROW(empty.fieldValue(0), CppSQLite3Exception);

    expectDbError([&] { db.getTable("select nope from t"); }, SQLITE_ERROR,
                  "SQLITE_ERROR[1]: no such column: nope");
}

TEST_F(DatabaseConnection, TableExistsQuotesTheName) {
    EXPECT_TRUE(db.tableExists("t"));
    EXPECT_FALSE(db.tableExists("T_Pending_Transactions"));
    // Empty and null names are reported as absent, without an error.
    EXPECT_FALSE(db.tableExists(""));
    EXPECT_FALSE(db.tableExists(nullptr));
    // Apostrophes are part of the name, never of the SQL.
    EXPECT_FALSE(db.tableExists("x' or '1'='1"));
    EXPECT_FALSE(db.tableExists("t' --"));
    db.execDML("create table \"it's\" (a)");
    EXPECT_TRUE(db.tableExists("it's"));
}

TEST_F(DatabaseConnection, TableExistsRefusesNamesThatDoNotFit) {
    // A name of exactly kMaxTableName (188) characters fits. One more throws.
    const std::string longest(CppSQLite3DB::kMaxTableName, 'n');
    ASSERT_EQ(longest.size(), 188u);
    EXPECT_FALSE(db.tableExists(longest.c_str()));
    db.execDML(("create table " + longest + " (a)").c_str());
    EXPECT_TRUE(db.tableExists(longest.c_str()));

    const std::string tooLong = longest + "n";
    expectDbError([&] { db.tableExists(tooLong.c_str()); }, 1000,
                  layerMessage("Table name too long"));
    // Each apostrophe takes two places once quoted.
    const std::string quoted = std::string(CppSQLite3DB::kMaxTableName - 1, 'n') + "'";
    expectDbError([&] { db.tableExists(quoted.c_str()); }, 1000,
                  layerMessage("Table name too long"));
    const std::string huge(100000, 'h');
    expectDbError([&] { db.tableExists(huge.c_str()); }, 1000, layerMessage("Table name too long"));
}

TEST_F(DatabaseConnection, CopiedConnectionSharesWithoutClosing) {
    {
        // The copy shares the handle. Closing the copy leaves the original connection open.
        CppSQLite3DB copy(db);
        EXPECT_EQ(copy.execScalar("select count(*) from t", 0), 3);
        copy.close();
        expectDbError([&] { copy.execDML("select 1"); }, 1000, layerMessage("Database not open"));
    }
    EXPECT_EQ(db.execScalar("select count(*) from t", 0), 3);
}

TEST_F(TempDbDir, ConnectionOutlivedByItsQueryIsReleasedWithTheQuery) {
    // The destructor cannot close while the query is open; the connection goes with the
    // query's statement instead of leaking (the leak checker of the sanitizer build sees it).
    CppSQLite3Query q;
    {
        CppSQLite3DB db;
        db.open(dbPath().c_str());
        db.execDML("create table t (a); insert into t values (5)");
        // Assigning moves the statement into q, which outlives the connection.
        q = db.execQuery("select a from t");
    }
    EXPECT_EQ(q.getIntField(0, 0), 5);
    q.nextRow();
    EXPECT_TRUE(q.eof());
}
