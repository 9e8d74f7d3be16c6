// A connection to one SQLite database file, with a bounded wait for the locks of other
// processes.
#pragma once

#include <sqlite3.h>

#include "db/CppSQLite3Query.h"
#include "db/CppSQLite3Statement.h"
#include "db/CppSQLite3Table.h"

class CppSQLite3DB {
  public:
    // Wait for a lock held by another connection, unless set otherwise.
    static constexpr int kDefaultBusyTimeoutMs = 60000;
    // Longest table name tableExists accepts without apostrophes (each one takes two places).
    static constexpr int kMaxTableName = 188;

    CppSQLite3DB();
    // A copy shares the connection without owning it: only the object that opened the
    // connection closes it.
    CppSQLite3DB(const CppSQLite3DB& other);
    CppSQLite3DB& operator=(const CppSQLite3DB& other);
    virtual ~CppSQLite3DB();

    // Opens (creating when missing) the file and applies the stored busy time-out.
    void open(const char* file);
    void close();

    bool tableExists(const char* name);
    // Runs every statement of the text; returns the number of rows changed.
    int execDML(const char* sql);
    CppSQLite3Query execQuery(const char* sql);
    // Column 0 of the first row as an integer, nullValue when it is NULL.
    int execScalar(const char* sql, int nullValue);
    CppSQLite3Table getTable(const char* sql);
    CppSQLite3Statement compileStatement(const char* sql);
    long long lastRowId();
    void setBusyTimeout(int ms);

  private:
    void checkDB() const;
    // The text's first statement, compiled; null for a text without any statement.
    sqlite3_stmt* compile(const char* sql);

    sqlite3* db_;
    int busyTimeoutMs_;
    bool ownsConnection_;
};
