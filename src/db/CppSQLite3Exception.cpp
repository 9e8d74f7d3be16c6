// Message formatting and code names of the database layer's exception.
#include "db/CppSQLite3Exception.h"

#include <sqlite3.h>

namespace {

// Names by result code: a code from 0 up to one less than kCodeNameCount picks its entry directly,
// so code 5 gives "SQLITE_BUSY".
const char* const kCodeNames[] = {
    "SQLITE_OK",       "SQLITE_ERROR",   "SQLITE_INTERNAL", "SQLITE_PERM",     "SQLITE_ABORT",
    "SQLITE_BUSY",     "SQLITE_LOCKED",  "SQLITE_NOMEM",    "SQLITE_READONLY", "SQLITE_INTERRUPT",
    "SQLITE_IOERR",    "SQLITE_CORRUPT", "SQLITE_NOTFOUND", "SQLITE_FULL",     "SQLITE_CANTOPEN",
    "SQLITE_PROTOCOL", "SQLITE_EMPTY",   "SQLITE_SCHEMA",   "SQLITE_TOOBIG",   "SQLITE_CONSTRAINT",
    "SQLITE_MISMATCH", "SQLITE_MISUSE",  "SQLITE_NOLFS",    "SQLITE_AUTH",     "SQLITE_FORMAT",
    "SQLITE_RANGE"};
// The table has 26 entries, so it covers codes 0 to 25.
const int kCodeNameCount = static_cast<int>(sizeof(kCodeNames) / sizeof(kCodeNames[0]));

const int kCodeRow = 100;
const int kCodeDone = 101;

// Built with SQLite's allocator, so the destructor's sqlite3_free can release it; code 5 with
// message "x" gives "SQLITE_BUSY[5]: x", and a null message is formatted as empty text.
char* formatMessage(int code, const char* message) {
    return sqlite3_mprintf("%s[%d]: %s", CppSQLite3Exception::errorCodeAsString(code), code,
                           message != nullptr ? message : "");
}

}  // namespace

CppSQLite3Exception::CppSQLite3Exception(int code, char* message, bool release)
    : code_(code), message_(formatMessage(code, message)) {
    // Freed only after formatMessage has copied its text into message_.
    if (release && message != nullptr) sqlite3_free(message);
}

CppSQLite3Exception::CppSQLite3Exception(int code, const char* message)
    : code_(code), message_(formatMessage(code, message)) {}

CppSQLite3Exception::CppSQLite3Exception(const CppSQLite3Exception& other)
    : code_(other.code_), message_(nullptr) {
    setMessage(other.message_);
}

CppSQLite3Exception& CppSQLite3Exception::operator=(const CppSQLite3Exception& other) {
    if (this != &other) {
        code_ = other.code_;
        setMessage(other.message_);
    }
    return *this;
}

CppSQLite3Exception::~CppSQLite3Exception() {
    sqlite3_free(message_);
}

void CppSQLite3Exception::setMessage(const char* text) {
    sqlite3_free(message_);
    // A failed allocation leaves message_ null, which errorMessage turns into an empty text.
    message_ = text != nullptr ? sqlite3_mprintf("%s", text) : nullptr;
}

const char* CppSQLite3Exception::errorMessage() const {
    return message_ != nullptr ? message_ : "";
}

const char* CppSQLite3Exception::errorCodeAsString(int code) {
    if (code >= 0 && code < kCodeNameCount) return kCodeNames[code];
    if (code == kCodeRow) return "SQLITE_ROW";
    if (code == kCodeDone) return "SQLITE_DONE";
    if (code == CPPSQLITE_ERROR) return "CPPSQLITE_ERROR";
    // Any other value ends here, including extended result codes above 255.
    return "UNKNOWN_ERROR";
}
