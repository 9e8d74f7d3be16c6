// Connection to an SQLite database: open, close, one-call execution, queries and statements.
#include "db/CppSQLite3DB.h"

#include <cstring>

#include "db/CppSQLite3Throw.h"

namespace {

// The existence query is built in a buffer of this size, the table name quoted.
const int kTableQuerySize = 256;
// The head ends with an opening apostrophe and the tail closes it; %q doubles any apostrophes in
// the name between them.
const char kTableQueryHead[] = "select count(*) from sqlite_master where type='table' and name='";
const char kTableQueryTail[] = "'";

// sizeof counts the terminator of both arrays, so the sum also leaves room for the final zero
// byte.
static_assert(sizeof(kTableQueryHead) - 1 + CppSQLite3DB::kMaxTableName + sizeof(kTableQueryTail) <=
                  kTableQuerySize,
              "the longest table name must fit in the existence query");

// Length of name once its apostrophes are doubled.
size_t quotedLength(const char* name) {
    // For example, "o'k" counts 4.
    size_t length = 0;
    for (const char* c = name; *c != '\0'; c++) length += (*c == '\'') ? 2 : 1;
    return length;
}

}  // namespace

CppSQLite3DB::CppSQLite3DB()
    : db_(nullptr), busyTimeoutMs_(kDefaultBusyTimeoutMs), ownsConnection_(false) {}

// A copy shares the handle but never owns it: closing a copy only forgets the handle. The busy
// timeout is not copied.
CppSQLite3DB::CppSQLite3DB(const CppSQLite3DB& other)
    : db_(other.db_), busyTimeoutMs_(kDefaultBusyTimeoutMs), ownsConnection_(false) {}

CppSQLite3DB& CppSQLite3DB::operator=(const CppSQLite3DB& other) {
    if (this != &other) {
        // A connection this object opened is closed before another handle is adopted, and that
        // close may throw.
        close();
        db_ = other.db_;
        busyTimeoutMs_ = kDefaultBusyTimeoutMs;
        ownsConnection_ = false;
    }
    return *this;
}

CppSQLite3DB::~CppSQLite3DB() {
    try {
        close();
    } catch (const CppSQLite3Exception&) {
        // Statements still open: SQLite releases the connection once the last is finalized.
        sqlite3_close_v2(db_);
    }
}

void CppSQLite3DB::open(const char* file) {
    close();
    sqlite3* db = nullptr;
    // sqlite3_open can return a handle even on failure, so its message is taken before the handle
    // is closed.
    int rc = sqlite3_open(file, &db);
    if (rc != SQLITE_OK) {
        CppSQLite3Exception error(rc, db != nullptr ? sqlite3_errmsg(db) : "");
        sqlite3_close(db);
        throw error;
    }
    db_ = db;
    ownsConnection_ = true;
    // The stored timeout, either the default or one set earlier, is applied to every connection
    // opened.
    setBusyTimeout(busyTimeoutMs_);
}

void CppSQLite3DB::close() {
    if (db_ == nullptr) return;
    // Non-owning copies only drop the handle.
    if (ownsConnection_ && sqlite3_close(db_) != SQLITE_OK) {
        CppSQLite3Throw::layerError(CppSQLite3Text::kUnableToClose);
    }
    db_ = nullptr;
    ownsConnection_ = false;
}

void CppSQLite3DB::checkDB() const {
    if (db_ == nullptr) CppSQLite3Throw::layerError(CppSQLite3Text::kDatabaseNotOpen);
}

sqlite3_stmt* CppSQLite3DB::compile(const char* sql) {
    checkDB();
    sqlite3_stmt* stmt = nullptr;
    // Length -1 reads sql up to its terminator; only the first statement is compiled. An empty or
    // comment-only text yields SQLITE_OK with a null statement.
    int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) CppSQLite3Throw::connectionError(rc, db_);
    return stmt;
}

bool CppSQLite3DB::tableExists(const char* name) {
    checkDB();
    if (name == nullptr) name = "";
    // Checking the quoted length first keeps sqlite3_snprintf from truncating the query.
    if (quotedLength(name) > static_cast<size_t>(kMaxTableName)) {
        CppSQLite3Throw::layerError(CppSQLite3Text::kTableNameTooLong);
    }
    char sql[kTableQuerySize];
    sqlite3_snprintf(sizeof(sql), sql, "%s%q%s", kTableQueryHead, name, kTableQueryTail);
    return execScalar(sql, 0) > 0;
}

int CppSQLite3DB::execDML(const char* sql) {
    checkDB();
    char* error = nullptr;
    // sqlite3_exec runs every statement in sql. The value returned is sqlite3_changes, the row
    // count of the most recent INSERT, UPDATE or DELETE.
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        if (error == nullptr) CppSQLite3Throw::connectionError(rc, db_);
        throw CppSQLite3Exception(rc, error, true);
    }
    return sqlite3_changes(db_);
}

CppSQLite3Query CppSQLite3DB::execQuery(const char* sql) {
    sqlite3_stmt* stmt = compile(sql);
    if (stmt == nullptr) CppSQLite3Throw::layerError(CppSQLite3Text::kNullVirtualMachine);
    // The first step happens here, so the query starts on its first row or already at its end.
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) {
        return CppSQLite3Query(db_, stmt, rc == SQLITE_DONE, true);
    }
    // The statement is finalized before throwing so that it is not left open.
    int finalizeRc = sqlite3_finalize(stmt);
    CppSQLite3Throw::connectionError(CppSQLite3Throw::failureCode(finalizeRc, rc), db_);
}

int CppSQLite3DB::execScalar(const char* sql, int nullValue) {
    CppSQLite3Query query = execQuery(sql);
    // An empty result or one with no column is an error; nullValue applies only to a NULL in the
    // first column.
    if (query.eof() || query.numFields() < 1) {
        CppSQLite3Throw::layerError(CppSQLite3Text::kInvalidScalarQuery);
    }
    return query.getIntField(0, nullValue);
}

CppSQLite3Table CppSQLite3DB::getTable(const char* sql) {
    checkDB();
    char** results = nullptr;
    int rows = 0;
    int cols = 0;
    char* error = nullptr;
    int rc = sqlite3_get_table(db_, sql, &results, &rows, &cols, &error);
    if (rc != SQLITE_OK) {
        // The result array is released on failure too; sqlite3_free_table does nothing with null.
        sqlite3_free_table(results);
        if (error == nullptr) CppSQLite3Throw::connectionError(rc, db_);
        throw CppSQLite3Exception(rc, error, true);
    }
    return CppSQLite3Table(results, rows, cols);
}

CppSQLite3Statement CppSQLite3DB::compileStatement(const char* sql) {
    sqlite3_stmt* stmt = compile(sql);
    // The statement is compiled now; values are bound and it is run later.
    return CppSQLite3Statement(db_, stmt);
}

long long CppSQLite3DB::lastRowId() {
    checkDB();
    return sqlite3_last_insert_rowid(db_);
}

void CppSQLite3DB::setBusyTimeout(int ms) {
    busyTimeoutMs_ = ms;
    // The timeout is stored even without a connection and applied by open.
    if (db_ != nullptr) sqlite3_busy_timeout(db_, ms);
}
