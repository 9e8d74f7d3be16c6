// The one exception type of the database layer: an SQLite result code (or the layer's own
// code) with its formatted message.
#pragma once

// Release flag for a message text that belongs to SQLite and must not be freed.
const bool DONT_DELETE_MSG = false;

// Result code of the layer's own errors.
const int CPPSQLITE_ERROR = 1000;

// Texts of the layer's own errors (code CPPSQLITE_ERROR).
namespace CppSQLite3Text {
constexpr const char* kDatabaseNotOpen = "Database not open";
constexpr const char* kUnableToClose = "Unable to close database";
constexpr const char* kInvalidScalarQuery = "Invalid scalar query";
constexpr const char* kNullVirtualMachine = "Null Virtual Machine pointer";
constexpr const char* kInvalidFieldIndex = "Invalid field index requested";
constexpr const char* kInvalidFieldName = "Invalid field name requested";
constexpr const char* kInvalidRowIndex = "Invalid row index requested";
constexpr const char* kNullResults = "Null Results pointer";
constexpr const char* kCannotAllocate = "Cannot allocate memory";
constexpr const char* kCannotDecode = "Cannot decode binary";
constexpr const char* kInvalidParameter = "Parameter '%s' is not valid for this statement";
constexpr const char* kTableNameTooLong = "Table name too long";
constexpr const char* kParameterNameTooLong = "Parameter name too long";
}  // namespace CppSQLite3Text

class CppSQLite3Exception {
  public:
    // The message reads "<code name>[<code>]: <message>"; with release set, the given
    // message (made by SQLite's allocator) is freed once formatted.
    CppSQLite3Exception(int code, char* message, bool release);
    CppSQLite3Exception(int code, const char* message);
    CppSQLite3Exception(const CppSQLite3Exception& other);
    CppSQLite3Exception& operator=(const CppSQLite3Exception& other);
    virtual ~CppSQLite3Exception();

    int errorCode() const { return code_; }
    // Never null: an empty text when the message could not be built.
    const char* errorMessage() const;

    static const char* errorCodeAsString(int code);

  private:
    void setMessage(const char* text);

    int code_;
    char* message_;
};
