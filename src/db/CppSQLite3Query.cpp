// Cursor over the rows of a compiled query.
#include "db/CppSQLite3Query.h"

#include <cstring>

#include "db/CppSQLite3Throw.h"

CppSQLite3Query::CppSQLite3Query()
    : db_(nullptr), stmt_(nullptr), eof_(true), cols_(0), ownsStatement_(false) {}

// cols_ is read once here; with a null statement it is 0, so every column index check fails.
CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool eof, bool ownsStatement)
    : db_(db),
      stmt_(stmt),
      eof_(eof),
      cols_(stmt != nullptr ? sqlite3_column_count(stmt) : 0),
      ownsStatement_(ownsStatement) {}

CppSQLite3Query::CppSQLite3Query(const CppSQLite3Query& other) : CppSQLite3Query() {
    // Ownership moves with the copy, as the layer's objects have always done.
    takeFrom(const_cast<CppSQLite3Query&>(other));
}

// Errors of finalize are dropped so that the assignment still completes; finalize touches only a
// statement this query owns.
CppSQLite3Query& CppSQLite3Query::operator=(const CppSQLite3Query& other) {
    if (this != &other) {
        try {
            finalize();
        } catch (const CppSQLite3Exception&) {
        }
        takeFrom(const_cast<CppSQLite3Query&>(other));
    }
    return *this;
}

// A destructor must not throw, so a failing finalize is ignored here.
CppSQLite3Query::~CppSQLite3Query() {
    try {
        finalize();
    } catch (const CppSQLite3Exception&) {
    }
}

// Only the source's statement is cleared; its other fields stay, but any access on it now fails
// the statement check and its finalize does nothing.
void CppSQLite3Query::takeFrom(CppSQLite3Query& other) {
    db_ = other.db_;
    stmt_ = other.stmt_;
    eof_ = other.eof_;
    cols_ = other.cols_;
    ownsStatement_ = other.ownsStatement_;
    other.stmt_ = nullptr;
}

void CppSQLite3Query::checkStatement() const {
    if (stmt_ == nullptr) CppSQLite3Throw::layerError(CppSQLite3Text::kNullVirtualMachine);
}

int CppSQLite3Query::checkedColumn(int i) const {
    checkStatement();
    if (i < 0 || i >= cols_) CppSQLite3Throw::layerError(CppSQLite3Text::kInvalidFieldIndex);
    return i;
}

// Throws rather than reporting the end when the statement was handed over, finalized or dropped
// after a step failure.
bool CppSQLite3Query::eof() {
    checkStatement();
    return eof_;
}

void CppSQLite3Query::nextRow() {
    checkStatement();
    // Stepping past the end would start the statement over; the cursor stays at its end.
    if (eof_) return;
    // Whoever built the query already stepped to the first row, so each call here moves one row
    // further.
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE) {
        eof_ = true;
        return;
    }
    if (rc == SQLITE_ROW) return;
    // A statement that belongs to a statement object is only reset: that object still
    // holds it and finalizes it itself.
    int cleanup = ownsStatement_ ? sqlite3_finalize(stmt_) : sqlite3_reset(stmt_);
    // Cleared before the error is raised, so this query no longer reaches a statement that was
    // finalized or belongs to its statement object.
    stmt_ = nullptr;
    CppSQLite3Throw::connectionError(CppSQLite3Throw::failureCode(cleanup, rc), db_);
}

int CppSQLite3Query::numFields() {
    checkStatement();
    return cols_;
}

// Linear, case-sensitive search of the result's column names; with duplicate names the first one
// wins, and a null or unknown name throws kInvalidFieldName.
int CppSQLite3Query::fieldIndex(const char* name) {
    checkStatement();
    if (name != nullptr) {
        for (int i = 0; i < cols_; i++) {
            const char* column = sqlite3_column_name(stmt_, i);
            if (column != nullptr && std::strcmp(name, column) == 0) return i;
        }
    }
    CppSQLite3Throw::layerError(CppSQLite3Text::kInvalidFieldName);
}

const char* CppSQLite3Query::fieldName(int i) {
    return sqlite3_column_name(stmt_, checkedColumn(i));
}

const char* CppSQLite3Query::fieldDeclType(int i) {
    return sqlite3_column_decltype(stmt_, checkedColumn(i));
}

int CppSQLite3Query::fieldDataType(int i) {
    return sqlite3_column_type(stmt_, checkedColumn(i));
}

// The text of a NULL column is a null pointer; the text stays valid only until the next step or
// finalize of the statement.
const char* CppSQLite3Query::fieldValue(int i) {
    return reinterpret_cast<const char*>(sqlite3_column_text(stmt_, checkedColumn(i)));
}

const char* CppSQLite3Query::fieldValue(const char* name) {
    return fieldValue(fieldIndex(name));
}

// fieldDataType does the statement and index checks before the unchecked read of column i.
int CppSQLite3Query::getIntField(int i, int nullValue) {
    if (fieldDataType(i) == SQLITE_NULL) return nullValue;
    return sqlite3_column_int(stmt_, i);
}

int CppSQLite3Query::getIntField(const char* name, int nullValue) {
    return getIntField(fieldIndex(name), nullValue);
}

long long CppSQLite3Query::getInt64Field(int i, long long nullValue) {
    if (fieldDataType(i) == SQLITE_NULL) return nullValue;
    return sqlite3_column_int64(stmt_, i);
}

long long CppSQLite3Query::getInt64Field(const char* name, long long nullValue) {
    return getInt64Field(fieldIndex(name), nullValue);
}

double CppSQLite3Query::getFloatField(int i, double nullValue) {
    if (fieldDataType(i) == SQLITE_NULL) return nullValue;
    return sqlite3_column_double(stmt_, i);
}

double CppSQLite3Query::getFloatField(const char* name, double nullValue) {
    return getFloatField(fieldIndex(name), nullValue);
}

const char* CppSQLite3Query::getStringField(int i, const char* nullValue) {
    if (fieldDataType(i) == SQLITE_NULL) return nullValue;
    return reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
}

const char* CppSQLite3Query::getStringField(const char* name, const char* nullValue) {
    return getStringField(fieldIndex(name), nullValue);
}

const unsigned char* CppSQLite3Query::getBlobField(int i, int& length) {
    checkedColumn(i);
    // The blob is fetched before its size, the order SQLite asks for so that the size matches the
    // returned bytes; an empty blob gives a null pointer with length 0.
    const unsigned char* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, i));
    length = sqlite3_column_bytes(stmt_, i);
    return data;
}

const unsigned char* CppSQLite3Query::getBlobField(const char* name, int& length) {
    return getBlobField(fieldIndex(name), length);
}

bool CppSQLite3Query::fieldIsNull(int i) {
    return fieldDataType(i) == SQLITE_NULL;
}

bool CppSQLite3Query::fieldIsNull(const char* name) {
    return fieldIsNull(fieldIndex(name));
}

void CppSQLite3Query::finalize() {
    // A statement lent by a statement object is left in place and kept in stmt_.
    if (stmt_ == nullptr || !ownsStatement_) return;
    int rc = sqlite3_finalize(stmt_);
    // Cleared before the error is raised, so a later call never finalizes the statement a second
    // time.
    stmt_ = nullptr;
    if (rc != SQLITE_OK) CppSQLite3Throw::connectionError(rc, db_);
}
