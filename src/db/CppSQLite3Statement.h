// A compiled statement with bound parameters, reusable after a reset.
#pragma once

#include <sqlite3.h>

#include "db/CppSQLite3Query.h"

class CppSQLite3Statement {
  public:
    CppSQLite3Statement();
    CppSQLite3Statement(sqlite3* db, sqlite3_stmt* stmt);
    // Copies hand the statement over; the source is left without one.
    CppSQLite3Statement(const CppSQLite3Statement& other);
    CppSQLite3Statement& operator=(const CppSQLite3Statement& other);
    virtual ~CppSQLite3Statement();

    // Runs the statement once, resets it and returns the number of rows changed.
    int execDML();
    // A query on this statement, which stays with this object; reset() before running again.
    CppSQLite3Query execQuery();

    // Parameter indexes start at 1.
    void bind(int i, const char* text);
    void bind(int i, int value);
    void bind(int i, double value);
    void bind(int i, const unsigned char* data, int length);
    void bindNull(int i);
    // Named parameters keep their prefix character (":id", "@id", "$id").
    void bind(const char* name, const char* text);
    void bind(const char* name, int value);
    void bind(const char* name, double value);
    void bind(const char* name, const unsigned char* data, int length);
    void bindNull(const char* name);
    int bindParameterIndex(const char* name);

    void reset();
    void finalize();

    // Longest parameter name the "not valid" message can carry.
    static constexpr int kMaxReportedParameterName = 83;

  private:
    void takeFrom(CppSQLite3Statement& other);
    void checkDB() const;
    void checkStatement() const;
    void checkBind(int rc, const char* text) const;

    sqlite3* db_;
    sqlite3_stmt* stmt_;
};
