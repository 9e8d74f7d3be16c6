// Exception of the database layer: code names, message format, ownership of the message.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "db/CppSQLite3Exception.h"

// Codes 0 to 25 must map, in order, to the SQLite constant names, so each array index is the code
// it names. SQLITE_ROW, SQLITE_DONE and the layer's own 1000 are named too, and everything else
// maps to UNKNOWN_ERROR.
TEST(DatabaseException, CodeNamesCoverSQLiteCodesAndTheLayerCode) {
    const char* const names[] = {
        "SQLITE_OK",       "SQLITE_ERROR",     "SQLITE_INTERNAL", "SQLITE_PERM",
        "SQLITE_ABORT",    "SQLITE_BUSY",      "SQLITE_LOCKED",   "SQLITE_NOMEM",
        "SQLITE_READONLY", "SQLITE_INTERRUPT", "SQLITE_IOERR",    "SQLITE_CORRUPT",
        "SQLITE_NOTFOUND", "SQLITE_FULL",      "SQLITE_CANTOPEN", "SQLITE_PROTOCOL",
        "SQLITE_EMPTY",    "SQLITE_SCHEMA",    "SQLITE_TOOBIG",   "SQLITE_CONSTRAINT",
        "SQLITE_MISMATCH", "SQLITE_MISUSE",    "SQLITE_NOLFS",    "SQLITE_AUTH",
        "SQLITE_FORMAT",   "SQLITE_RANGE"};
    // The bound 25 is the last index of names, so adding a name here means raising it as well.
    for (int code = 0; code <= 25; code++) {
        EXPECT_STREQ(CppSQLite3Exception::errorCodeAsString(code), names[code]) << code;
    }
    EXPECT_STREQ(CppSQLite3Exception::errorCodeAsString(SQLITE_ROW), "SQLITE_ROW");
    EXPECT_STREQ(CppSQLite3Exception::errorCodeAsString(SQLITE_DONE), "SQLITE_DONE");
    EXPECT_STREQ(CppSQLite3Exception::errorCodeAsString(1000), "CPPSQLITE_ERROR");
    // The values just past each named code (26, 102, 1001), the negative ones and an extended code
    // all check that the lookup matches exact codes rather than ranges.
    for (int code : {26, 99, 102, 999, 1001, -1, -1000, SQLITE_BUSY_SNAPSHOT}) {
        EXPECT_STREQ(CppSQLite3Exception::errorCodeAsString(code), "UNKNOWN_ERROR") << code;
    }
}

TEST(DatabaseException, MessageReadsNameCodeAndText) {
    struct Case {
        int code;
        const char* text;
        const char* expected;
    };
    // The message is always "NAME[code]: " followed by the text, and a null or empty text leaves
    // only that prefix with its trailing space.
    const Case cases[] = {
        {1, nullptr, "SQLITE_ERROR[1]: "},
        {5, "database is locked", "SQLITE_BUSY[5]: database is locked"},
        {1000, "Database not open", "CPPSQLITE_ERROR[1000]: Database not open"},
        {26, "odd", "UNKNOWN_ERROR[26]: odd"},
        {-7, "", "UNKNOWN_ERROR[-7]: "},
        {101, "done", "SQLITE_DONE[101]: done"},
    };
    for (const Case& c : cases) {
        // The message is built when the exception is constructed, so errorMessage returns the
        // formatted text and not the raw argument.
        CppSQLite3Exception e(c.code, c.text);
        EXPECT_EQ(e.errorCode(), c.code);
        EXPECT_STREQ(e.errorMessage(), c.expected);
    }
}

TEST(DatabaseException, ReleaseFlagDecidesWhoFreesTheText) {
    // Released: the exception frees SQLite's text (a leak would show under the sanitizer).
    char* owned = sqlite3_mprintf("no such table: %s", "t");
    // With the flag set to true, ownership of owned passes to the exception, so the test must not
    // free it; a second free would be a double free.
    CppSQLite3Exception released(1, owned, true);
    EXPECT_STREQ(released.errorMessage(), "SQLITE_ERROR[1]: no such table: t");

    // Kept: the text stays valid for its owner.
    char* kept = sqlite3_mprintf("%s", "kept");
    {
        CppSQLite3Exception e(19, kept, DONT_DELETE_MSG);
        EXPECT_STREQ(e.errorMessage(), "SQLITE_CONSTRAINT[19]: kept");
    }
    // kept is still readable after e was destroyed, which shows that DONT_DELETE_MSG leaves the
    // text with its caller, who frees it on the next line.
    EXPECT_STREQ(kept, "kept");
    sqlite3_free(kept);

    // The cast selects the char* constructor, so a null text with the release flag set is checked
    // to give only the prefix.
    CppSQLite3Exception nothing(21, static_cast<char*>(nullptr), true);
    EXPECT_STREQ(nothing.errorMessage(), "SQLITE_MISUSE[21]: ");
}

TEST(DatabaseException, CopiesOwnTheirMessage) {
    CppSQLite3Exception* source = new CppSQLite3Exception(6, "table locked");
    // source is deleted before the copies are read, so a copy that shared source's message buffer
    // would read freed memory here.
    CppSQLite3Exception copy(*source);
    CppSQLite3Exception assigned(0, "x");
    assigned = *source;
    EXPECT_STREQ(source->errorMessage(), "SQLITE_LOCKED[6]: table locked");
    delete source;
    EXPECT_EQ(copy.errorCode(), 6);
    EXPECT_STREQ(copy.errorMessage(), "SQLITE_LOCKED[6]: table locked");
    EXPECT_EQ(assigned.errorCode(), 6);
    EXPECT_STREQ(assigned.errorMessage(), "SQLITE_LOCKED[6]: table locked");
    const CppSQLite3Exception& self = assigned;
    // Self-assignment through a reference must keep the message, so assignment must not free its
    // own text before copying from the source.
    assigned = self;
    EXPECT_STREQ(assigned.errorMessage(), "SQLITE_LOCKED[6]: table locked");
}
