// Compiled statements: running, binding parameters, reset and finalize.
#include "db/CppSQLite3Statement.h"

#include <cstring>

#include "db/CppSQLite3Throw.h"

namespace {

// Size of the buffer the "not valid" parameter message is built in.
const int kParameterMessageSize = 128;

}  // namespace

CppSQLite3Statement::CppSQLite3Statement() : db_(nullptr), stmt_(nullptr) {}

// Takes ownership of stmt: finalize and the destructor release it.
CppSQLite3Statement::CppSQLite3Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}

CppSQLite3Statement::CppSQLite3Statement(const CppSQLite3Statement& other) : CppSQLite3Statement() {
    // Ownership moves with the copy, as the layer's objects have always done.
    takeFrom(const_cast<CppSQLite3Statement&>(other));
}

// Finalize errors of the old statement are dropped so the other's statement is still taken over.
CppSQLite3Statement& CppSQLite3Statement::operator=(const CppSQLite3Statement& other) {
    if (this != &other) {
        try {
            finalize();
        } catch (const CppSQLite3Exception&) {
        }
        takeFrom(const_cast<CppSQLite3Statement&>(other));
    }
    return *this;
}

CppSQLite3Statement::~CppSQLite3Statement() {
    try {
        finalize();
    } catch (const CppSQLite3Exception&) {
    }
}

void CppSQLite3Statement::takeFrom(CppSQLite3Statement& other) {
    db_ = other.db_;
    stmt_ = other.stmt_;
    other.stmt_ = nullptr;
}

void CppSQLite3Statement::checkDB() const {
    if (db_ == nullptr) CppSQLite3Throw::layerError(CppSQLite3Text::kDatabaseNotOpen);
}

void CppSQLite3Statement::checkStatement() const {
    if (stmt_ == nullptr) CppSQLite3Throw::layerError(CppSQLite3Text::kNullVirtualMachine);
}

// The error carries SQLite's bind code with the given fixed text, not the connection's message.
void CppSQLite3Statement::checkBind(int rc, const char* text) const {
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, text);
}

int CppSQLite3Statement::execDML() {
    checkDB();
    checkStatement();
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE) {
        // Read before the reset, while the count still belongs to this run.
        int changes = sqlite3_changes(db_);
        int resetRc = sqlite3_reset(stmt_);
        if (resetRc != SQLITE_OK) CppSQLite3Throw::connectionError(resetRc, db_);
        return changes;
    }
    // Any step result but SQLITE_DONE ends here; the statement is reset so it can be bound and run
    // again, and a failing reset's code takes precedence in the error.
    int resetRc = sqlite3_reset(stmt_);
    CppSQLite3Throw::connectionError(CppSQLite3Throw::failureCode(resetRc, rc), db_);
}

CppSQLite3Query CppSQLite3Statement::execQuery() {
    checkDB();
    checkStatement();
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) {
        // The query does not own the statement but shares this object's handle, so running or
        // resetting this object while the query is read changes what the query sees.
        return CppSQLite3Query(db_, stmt_, rc == SQLITE_DONE, false);
    }
    int resetRc = sqlite3_reset(stmt_);
    CppSQLite3Throw::connectionError(CppSQLite3Throw::failureCode(resetRc, rc), db_);
}

void CppSQLite3Statement::bind(int i, const char* text) {
    checkStatement();
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away after the
    // call; length -1 reads up to the terminating zero.
    checkBind(sqlite3_bind_text(stmt_, i, text, -1, SQLITE_TRANSIENT),
              "Error binding string param");
}

void CppSQLite3Statement::bind(int i, int value) {
    checkStatement();
    checkBind(sqlite3_bind_int(stmt_, i, value), "Error binding int param");
}

void CppSQLite3Statement::bind(int i, double value) {
    checkStatement();
    checkBind(sqlite3_bind_double(stmt_, i, value), "Error binding double param");
}

void CppSQLite3Statement::bind(int i, const unsigned char* data, int length) {
    checkStatement();
    // SQLite leaves a negative blob length undefined: refuse it as a misuse.
    int rc =
        length < 0 ? SQLITE_MISUSE : sqlite3_bind_blob(stmt_, i, data, length, SQLITE_TRANSIENT);
    checkBind(rc, "Error binding blob param");
}

void CppSQLite3Statement::bindNull(int i) {
    checkStatement();
    checkBind(sqlite3_bind_null(stmt_, i), "Error binding NULL param");
}

void CppSQLite3Statement::bind(const char* name, const char* text) {
    bind(bindParameterIndex(name), text);
}

void CppSQLite3Statement::bind(const char* name, int value) {
    bind(bindParameterIndex(name), value);
}

void CppSQLite3Statement::bind(const char* name, double value) {
    bind(bindParameterIndex(name), value);
}

void CppSQLite3Statement::bind(const char* name, const unsigned char* data, int length) {
    bind(bindParameterIndex(name), data, length);
}

void CppSQLite3Statement::bindNull(const char* name) {
    bindNull(bindParameterIndex(name));
}

int CppSQLite3Statement::bindParameterIndex(const char* name) {
    checkStatement();
    // SQLite reports an unknown name as index 0, which never names a real parameter since indexes
    // start at 1.
    int index = name != nullptr ? sqlite3_bind_parameter_index(stmt_, name) : 0;
    if (index != 0) return index;
    const char* shown = name != nullptr ? name : "";
    // Longer names get their own error so the message below is never cut off: the fixed part of
    // kInvalidParameter is 44 characters, plus 83 for the name gives 127, and the terminator fills
    // the 128-byte buffer.
    if (std::strlen(shown) > static_cast<size_t>(kMaxReportedParameterName)) {
        CppSQLite3Throw::layerError(CppSQLite3Text::kParameterNameTooLong);
    }
    char message[kParameterMessageSize];
    sqlite3_snprintf(sizeof(message), message, CppSQLite3Text::kInvalidParameter, shown);
    CppSQLite3Throw::layerError(message);
}

void CppSQLite3Statement::reset() {
    // A statement already finalized or handed over is quietly skipped; a reset leaves the bound
    // values in place for the next run.
    if (stmt_ == nullptr) return;
    int rc = sqlite3_reset(stmt_);
    if (rc != SQLITE_OK) CppSQLite3Throw::connectionError(rc, db_);
}

void CppSQLite3Statement::finalize() {
    if (stmt_ == nullptr) return;
    int rc = sqlite3_finalize(stmt_);
    // Cleared first, so a failing finalize is not tried again by the destructor.
    stmt_ = nullptr;
    if (rc != SQLITE_OK) CppSQLite3Throw::connectionError(rc, db_);
}
