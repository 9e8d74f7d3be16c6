// A query result held in memory: column names and every row, reachable by row and column.
#pragma once

class CppSQLite3Table {
  public:
    CppSQLite3Table();
    // Takes over a result array of SQLite's table query (column names, then rows x columns).
    CppSQLite3Table(char** results, int rows, int cols);
    // Copies hand the result array over; the source is left without one.
    CppSQLite3Table(const CppSQLite3Table& other);
    CppSQLite3Table& operator=(const CppSQLite3Table& other);
    virtual ~CppSQLite3Table();

    int numFields();
    int numRows();

    const char* fieldName(int i);
    const char* fieldValue(int i);
    const char* fieldValue(const char* name);
    int getIntField(int i, int nullValue = 0);
    int getIntField(const char* name, int nullValue = 0);
    double getFloatField(int i, double nullValue = 0.0);
    double getFloatField(const char* name, double nullValue = 0.0);
    const char* getStringField(int i, const char* nullValue = "");
    const char* getStringField(const char* name, const char* nullValue = "");
    bool fieldIsNull(int i);
    bool fieldIsNull(const char* name);

    void setRow(int row);
    void finalize();

  private:
    void takeFrom(CppSQLite3Table& other);
    void checkResults() const;
    int fieldIndex(const char* name) const;

    int cols_;
    int rows_;
    int currentRow_;
    char** results_;
};
