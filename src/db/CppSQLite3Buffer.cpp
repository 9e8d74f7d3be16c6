// Text buffer built with SQLite's formatting allocator.
#include "db/CppSQLite3Buffer.h"

#include <sqlite3.h>

#include <cstdarg>

CppSQLite3Buffer::CppSQLite3Buffer() : text_(nullptr) {}

CppSQLite3Buffer::~CppSQLite3Buffer() {
    clear();
}

void CppSQLite3Buffer::clear() {
    // sqlite3_free on null does nothing, so clearing an empty buffer is harmless.
    sqlite3_free(text_);
    text_ = nullptr;
}

const char* CppSQLite3Buffer::format(const char* format, ...) {
    clear();
    // The previous text is freed even when no new one is built.
    if (format == nullptr) return nullptr;
    va_list args;
    va_start(args, format);
    // The text is allocated by SQLite, is null on failure, and is released only through clear.
    text_ = sqlite3_vmprintf(format, args);
    va_end(args);
    return text_;
}
