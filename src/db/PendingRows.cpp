// Store, read and delete of the rows of the pending tables, over the database wrapper.
#include "db/PendingRows.h"

#include <cstdio>
#include <cstring>

#include "db/CppSQLite3.h"
#include "db/PendingTables.h"

namespace PendingRows {

// Both selects return ID first and the text second, the positions rowAt reads; keepsLength is off,
// so the length comes from the text, and without creation statements the insert never creates the
// table.
const Table TRANSACTIONS = {
    PendingTables::TABLE_TRANSACTIONS,
    "insert into T_Pending_Transactions (PendingTransaction) values (?);",
    false,
    "select ID,PendingTransaction Pending from T_Pending_Transactions order by ID asc;",
    "select ID,PendingTransaction Pending from T_Pending_Transactions where ID>%ld order by ID "
    "asc limit %zu;",
    nullptr,
    nullptr,
};

// keepsLength is on: the insert takes the text's length as its second parameter and the selects
// return it as a third column.
const Table BMP = {
    PendingTables::TABLE_BMP,
    "insert into T_Pending_BMP (BMP_COL, LEN_OUT) values (?,?);",
    true,
    "select ID,BMP_COL,LEN_OUT from T_Pending_BMP order by ID asc;",
    "select ID,BMP_COL,LEN_OUT from T_Pending_BMP where ID>%ld order by ID asc limit %zu;",
    PendingTables::QUERY_SQLLITE_BMP_PART_1,
    PendingTables::QUERY_SQLLITE_BMP_PART_2,
};

// The move statement copies the row inside the database and binds only the reason; the plain
// insert takes text and reason as parameters 1 and 2.
const SideTable SET_ASIDE_TRANSACTIONS = {
    PendingTables::TABLE_SET_ASIDE,
    "insert into T_Set_Aside_Transactions (PendingID, PendingTransaction, Reason) "
    "select ID, PendingTransaction, ? from T_Pending_Transactions where ID=%ld;",
    "insert into T_Set_Aside_Transactions (PendingTransaction, Reason) values (?,?);",
    PendingTables::QUERY_SET_ASIDE_PART_1,
    PendingTables::QUERY_SET_ASIDE_PART_2,
};

namespace {

// The stored text and the move's reason share index 1 because they belong to different statements.
constexpr int TEXT_PARAMETER = 1;
constexpr int REASON_PARAMETER = 1;
constexpr int STORED_REASON_PARAMETER = 2;
// Buffer sizes for formatted SQL; snprintf cuts off any longer text.
constexpr std::size_t MOVE_ROOM = 300;
constexpr int LENGTH_PARAMETER = 2;
constexpr int ID_COLUMN = 0;
constexpr int TEXT_COLUMN = 1;
constexpr int LENGTH_COLUMN = 2;
constexpr std::size_t DELETE_ROOM = 250;
constexpr std::size_t SELECT_AFTER_ROOM = 250;

void open(CppSQLite3DB& db, int busyTimeoutMs) {
    // Set before open, which applies the stored time-out to the new connection.
    db.setBusyTimeout(busyTimeoutMs);
    db.open(PendingTables::dbPath().c_str());
}

// One insert into table (created first when createTable is set and it is missing), its values
// bound by bind; how it ended.
Stored insertOne(const char* table, const char* createTable, const char* createIndex,
                 const char* sql, const std::function<void(CppSQLite3Statement&)>& bind,
                 int busyTimeoutMs) {
    Stored stored;
    try {
        CppSQLite3DB db;
        open(db, busyTimeoutMs);
        // failedAt names the last stage begun: a failure in open leaves its initial value, Prepare
        // covers table creation, compiling and binding, Execute covers the run, finalize and
        // close.
        stored.failedAt = Stored::Stage::Prepare;
        if (createTable != nullptr)
            PendingTables::createWhenMissing(db, nullptr, table, createTable, createIndex);
        CppSQLite3Statement insert = db.compileStatement(sql);
        bind(insert);
        stored.failedAt = Stored::Stage::Execute;
        stored.changed = insert.execDML();
        insert.finalize();
        db.close();
        // ok is set only once the connection has closed without error.
        stored.ok = true;
    } catch (const CppSQLite3Exception& e) {
        stored.ok = false;
        stored.code = e.errorCode();
        stored.message = e.errorMessage();
    }
    return stored;
}

}  // namespace

Stored store(const Table& table, const char* text, int busyTimeoutMs) {
    // A null text is stored as an empty one.
    if (text == nullptr) text = "";
    return insertOne(
        table.name, table.createTable, table.createIndex, table.insert,
        [&table, text](CppSQLite3Statement& insert) {
            insert.bind(TEXT_PARAMETER, text);
            // The length bound is the byte count of the text, so "abc" stores 3.
            if (table.keepsLength)
                insert.bind(LENGTH_PARAMETER, static_cast<int>(std::strlen(text)));
        },
        busyTimeoutMs);
}

Stored storeAside(const SideTable& side, const char* text, const char* reason, int busyTimeoutMs) {
    return insertOne(
        side.name, side.createTable, side.createIndex, side.insert,
        [text, reason](CppSQLite3Statement& insert) {
            insert.bind(TEXT_PARAMETER, text != nullptr ? text : "");
            insert.bind(STORED_REASON_PARAMETER, reason != nullptr ? reason : "");
        },
        busyTimeoutMs);
}

namespace {

// The row at the query's cursor.
Row rowAt(const Table& table, CppSQLite3Query& rows) {
    Row row;
    // The ID is read as 64 bits and narrowed to long.
    row.id = static_cast<long>(rows.getInt64Field(ID_COLUMN));
    row.text = rows.getStringField(TEXT_COLUMN);
    row.length =
        table.keepsLength ? rows.getIntField(LENGTH_COLUMN) : static_cast<long>(row.text.size());
    return row;
}

// Calls take with each row of rows until it returns false; the number of rows taken.
std::size_t takeRows(const Table& table, CppSQLite3Query& rows,
                     const std::function<bool(Row&)>& take) {
    std::size_t taken = 0;
    for (; !rows.eof(); rows.nextRow()) {
        Row row = rowAt(table, rows);
        // Counted before take decides, so the row that stops the loop is included: take refusing
        // the third row gives 3.
        ++taken;
        if (!take(row)) break;
    }
    // Finalized here so the statement is gone before the caller closes the connection.
    rows.finalize();
    return taken;
}

}  // namespace

std::size_t read(const Table& table, int busyTimeoutMs, const std::function<bool(Row&)>& take) {
    CppSQLite3DB db;
    open(db, busyTimeoutMs);
    std::size_t taken = 0;
    {
        CppSQLite3Query rows = db.execQuery(table.select);
        taken = takeRows(table, rows, take);
    }
    db.close();
    return taken;
}

std::size_t readAfter(const Table& table, long afterId, std::size_t most, int busyTimeoutMs,
                      const std::function<void(Row&)>& take) {
    CppSQLite3DB db;
    open(db, busyTimeoutMs);
    std::size_t taken = 0;
    {
        char sql[SELECT_AFTER_ROOM];
        // afterId and most fill the format's %ld and %zu; with afterId 40 and most 10 it reads the
        // IDs above 40 in ascending order, at most 10 of them.
        std::snprintf(sql, sizeof sql, table.selectAfter, afterId, most);
        CppSQLite3Query rows = db.execQuery(sql);
        // Every row is taken, so reading stops only at the end of the result or at the limit.
        taken = takeRows(table, rows, [&take](Row& row) {
            take(row);
            return true;
        });
    }
    db.close();
    return taken;
}

void remove(const Table& table, const std::vector<long>& ids, int busyTimeoutMs,
            const std::function<void(long, int)>& deleted) {
    CppSQLite3DB db;
    open(db, busyTimeoutMs);
    // Each delete runs on its own, outside any transaction, so a failure part way leaves the
    // earlier deletes done and throws out of remove.
    for (long id : ids) {
        char sql[DELETE_ROOM];
        std::snprintf(sql, sizeof sql, "delete from %s where ID=%ld;", table.name, id);
        const int changed = db.execDML(sql);
        // changed is 0 for an id that no longer exists.
        if (deleted) deleted(id, changed);
    }
    db.close();
}

int moveAside(const SideTable& side, long id, const char* reason, int busyTimeoutMs) {
    CppSQLite3DB db;
    open(db, busyTimeoutMs);
    // Takes the write lock before anything is read, waiting up to the busy time-out; a failure
    // here is raised before the try.
    db.execDML("begin immediate;");
    int moved = 0;
    try {
        PendingTables::createWhenMissing(db, nullptr, side.name, side.createTable,
                                         side.createIndex);
        char sql[MOVE_ROOM];
        // The formatted id picks the pending row to copy.
        std::snprintf(sql, sizeof sql, side.moveFormat, id);
        CppSQLite3Statement copy = db.compileStatement(sql);
        copy.bind(REASON_PARAMETER, reason != nullptr ? reason : "");
        // The number of rows copied; 0 when no pending row has that id, in which case the delete
        // below also removes nothing and the empty move is still committed.
        moved = copy.execDML();
        copy.finalize();
        char remove[DELETE_ROOM];
        // The row leaves the pending transactions table whichever side table it was copied to.
        std::snprintf(remove, sizeof remove, "delete from %s where ID=%ld;",
                      PendingTables::TABLE_TRANSACTIONS, id);
        // Copy and delete commit together, so a failure between them rolls back the copy and
        // leaves the row in the pending table only.
        db.execDML(remove);
        db.execDML("commit;");
    } catch (const CppSQLite3Exception&) {
        try {
            db.execDML("rollback;");
        } catch (const CppSQLite3Exception&) {
            // The transaction ended with the failure: nothing to undo.
        }
        // Closed before the original error is raised again.
        db.close();
        throw;
    }
    db.close();
    return moved;
}

}  // namespace PendingRows
