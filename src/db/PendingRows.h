// The rows of the pending tables of Pel_Didazizo.db, one mechanism for the stored notifications
// and the stored BMP records: a row stored with bound values, the rows read in ID order, rows
// deleted by ID. Each call opens the database and closes it before it returns, so that nobody
// holds it across a network exchange.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace PendingRows {

// One pending table and its statements.
struct Table {
    const char* name;
    const char* insert;       // the row's text bound at 1, its length at 2 when keepsLength
    bool keepsLength;         // the table has a length column beside the text
    const char* select;       // ID, text (and length) of every row in ID order
    const char* selectAfter;  // "%ld", "%zu": the same of the rows above an ID, at most a
                              // count of them
    const char* createTable;  // run with createIndex by a store that finds the table missing;
    const char* createIndex;  //   null: a store never creates it
};

// T_Pending_Transactions: notifications whose delivery failed; a store never creates it.
extern const Table TRANSACTIONS;
// T_Pending_BMP: the terminal's BMP records with their lengths; a store creates it when missing.
extern const Table BMP;

// Where the rows of a pending table that can never be sent are kept for people; created by the
// first move or store when missing.
struct SideTable {
    const char* name;
    const char* moveFormat;  // "%ld": the row's ID; the reason bound at 1
    const char* insert;      // a text that never was a pending row: text at 1, reason at 2
    const char* createTable;
    const char* createIndex;
};

// T_Set_Aside_Transactions, beside T_Pending_Transactions.
extern const SideTable SET_ASIDE_TRANSACTIONS;

// How a store ended.
struct Stored {
    enum class Stage { Open, Prepare, Execute };
    bool ok = false;
    int changed = 0;               // rows the insert changed
    Stage failedAt = Stage::Open;  // where a failed store stopped
    int code = 0;                  // the database's error code of a failed store
    std::string message;           //   and its text
};

// Stores text (up to its terminator; its length beside it when the table keeps one) as a new
// last row, waiting at most busyTimeoutMs for a database that another connection writes. The
// text is a bound value: quotes and any other character are stored as they are.
Stored store(const Table& table, const char* text, int busyTimeoutMs);

// Stores text straight into side with reason, as store() does (a text no pending row ever held,
// so no pending ID beside it), creating the table when missing.
Stored storeAside(const SideTable& side, const char* text, const char* reason, int busyTimeoutMs);

// One row as read.
struct Row {
    long id = 0;
    std::string text;
    long length = 0;  // the length column; the text's length in a table without one
};

// Calls take with each row in ID order until it returns false; the number of rows taken.
// A database error raises CppSQLite3Exception (the database is closed first).
std::size_t read(const Table& table, int busyTimeoutMs, const std::function<bool(Row&)>& take);

// Calls take with each row whose ID is above afterId, in ID order, at most most of them; the
// number of rows taken. A database error raises CppSQLite3Exception (the database is closed
// first).
std::size_t readAfter(const Table& table, long afterId, std::size_t most, int busyTimeoutMs,
                      const std::function<void(Row&)>& take);

// Deletes the rows of ids one by one, calling deleted with each ID and the rows its statement
// changed. A database error raises CppSQLite3Exception (the database is closed first); the
// rows deleted before it stay deleted.
void remove(const Table& table, const std::vector<long>& ids, int busyTimeoutMs,
            const std::function<void(long, int)>& deleted);

// Moves row id of the pending table into side, in one transaction: the row copied as it is
// with reason, then deleted. The rows moved: 1, or 0 when no row has that ID. A database error
// raises CppSQLite3Exception (the database is closed first) and moves nothing.
int moveAside(const SideTable& side, long id, const char* reason, int busyTimeoutMs);

}  // namespace PendingRows
