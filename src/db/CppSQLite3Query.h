// Forward-only cursor over the rows of one compiled query.
#pragma once

#include <sqlite3.h>

class CppSQLite3Query {
  public:
    CppSQLite3Query();
    // A query positioned on its first row (at end when there is none); with ownsStatement the
    // query finalizes the statement, otherwise it stays with its statement object.
    CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool eof, bool ownsStatement);
    // Copies hand the statement over; the source is left without one.
    CppSQLite3Query(const CppSQLite3Query& other);
    CppSQLite3Query& operator=(const CppSQLite3Query& other);
    virtual ~CppSQLite3Query();

    bool eof();
    void nextRow();
    int numFields();

    int fieldIndex(const char* name);
    const char* fieldName(int i);
    const char* fieldDeclType(int i);
    int fieldDataType(int i);

    const char* fieldValue(int i);
    const char* fieldValue(const char* name);
    int getIntField(int i, int nullValue = 0);
    int getIntField(const char* name, int nullValue = 0);
    long long getInt64Field(int i, long long nullValue = 0);
    long long getInt64Field(const char* name, long long nullValue = 0);
    double getFloatField(int i, double nullValue = 0.0);
    double getFloatField(const char* name, double nullValue = 0.0);
    const char* getStringField(int i, const char* nullValue = "");
    const char* getStringField(const char* name, const char* nullValue = "");
    const unsigned char* getBlobField(int i, int& length);
    const unsigned char* getBlobField(const char* name, int& length);
    bool fieldIsNull(int i);
    bool fieldIsNull(const char* name);

    void finalize();

  private:
    void takeFrom(CppSQLite3Query& other);
    void checkStatement() const;
    // The column i after the statement and index checks.
    int checkedColumn(int i) const;

    sqlite3* db_;
    sqlite3_stmt* stmt_;
    bool eof_;
    int cols_;
    bool ownsStatement_;
};
