// Holder of one text built with SQLite's printf-style formatting (with its quoting
// conversions %q, %Q and %w).
#pragma once

class CppSQLite3Buffer {
  public:
    CppSQLite3Buffer();
    ~CppSQLite3Buffer();
    CppSQLite3Buffer(const CppSQLite3Buffer&) = delete;
    CppSQLite3Buffer& operator=(const CppSQLite3Buffer&) = delete;

    // Frees the previous text and returns the new one (null when it could not be built).
    const char* format(const char* format, ...);
    void clear();

  private:
    char* text_;
};
