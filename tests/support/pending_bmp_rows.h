// The rows of T_Pending_BMP read and written straight through SQLite, apart from the code under
// test: for the tests of the BMP records' store and upload.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "db/PendingTables.h"
#include "support/test_home.h"

namespace testsupport {

struct BmpRow {
    long id = 0;
    std::string text;
    long length = 0;
};

// The rows in ID order; none when the database or the table is missing.
inline std::vector<BmpRow> bmpRows() {
    std::vector<BmpRow> rows;
    sqlite3* db = nullptr;
    sqlite3_open(PendingTables::dbPath().c_str(), &db);
    sqlite3_busy_timeout(db, testsupport::kDbBusyMs);  // the program under test may write it
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "select ID, BMP_COL, LEN_OUT from T_Pending_BMP order by ID", -1,
                           &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            BmpRow row;
            row.id = static_cast<long>(sqlite3_column_int64(st, 0));
            const unsigned char* text = sqlite3_column_text(st, 1);
            row.text = text != nullptr ? reinterpret_cast<const char*>(text) : "";
            row.length = static_cast<long>(sqlite3_column_int64(st, 2));
            rows.push_back(row);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// The texts of the rows in ID order.
inline std::vector<std::string> bmpTexts() {
    std::vector<std::string> texts;
    for (const BmpRow& row : bmpRows()) texts.push_back(row.text);
    return texts;
}

// Stores each text as a new row with its length, in one transaction; the table is created
// with the start-up statements when missing.
inline void insertBmpRows(const std::vector<std::string>& texts) {
    sqlite3* db = nullptr;
    sqlite3_open(PendingTables::dbPath().c_str(), &db);
    sqlite3_busy_timeout(db, testsupport::kDbBusyMs);  // the program under test may write it
    sqlite3_exec(db, "begin;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, PendingTables::QUERY_SQLLITE_BMP_PART_1, nullptr, nullptr, nullptr);
    sqlite3_exec(db, PendingTables::QUERY_SQLLITE_BMP_PART_2, nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "insert into T_Pending_BMP (BMP_COL, LEN_OUT) values (?, ?);", -1, &st,
                       nullptr);
    for (const std::string& text : texts) {
        sqlite3_bind_text(st, 1, text.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, static_cast<sqlite3_int64>(text.size()));
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

}  // namespace testsupport
