// Raising the database layer's errors: the layer's own texts and SQLite's connection errors.
#pragma once

#include <sqlite3.h>

#include "db/CppSQLite3Exception.h"

namespace CppSQLite3Throw {

[[noreturn]] inline void layerError(const char* text) {
    throw CppSQLite3Exception(CPPSQLITE_ERROR, text);
}

// SQLite's code with the connection's own error text.
[[noreturn]] inline void connectionError(int code, sqlite3* db) {
    throw CppSQLite3Exception(code, db != nullptr ? sqlite3_errmsg(db) : "");
}

// The code a finalize or reset reported after a failed step; the step's own code when the
// clean-up reports success, so that a failure never carries SQLITE_OK.
inline int failureCode(int cleanupCode, int stepCode) {
    return cleanupCode != SQLITE_OK ? cleanupCode : stepCode;
}

}  // namespace CppSQLite3Throw
