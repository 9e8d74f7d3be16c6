// The rows of the pending-notification table, for the SSA store and send tests, as stored and
// as the records they hold (a test that includes this links OpenSSL::Crypto).
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ctime>
#include <string>
#include <vector>

#include "db/PendingTables.h"
#include "support/sealed_records.h"
#include "support/test_home.h"

namespace ssatest {

// Rows of the pending table, in ID order; none when the database or the table is missing.
inline std::vector<std::string> pendingRows() {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    sqlite3_open(PendingTables::dbPath().c_str(), &db);
    sqlite3_busy_timeout(db, testsupport::kDbBusyMs);  // the program under test may write it
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "select PendingTransaction from T_Pending_Transactions order by ID",
                           -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// A row set aside: its ID in the pending table, its text as it was stored, and why.
struct SetAside {
    long pendingId;
    std::string text;
    std::string reason;
    bool operator==(const SetAside& o) const {
        return pendingId == o.pendingId && text == o.text && reason == o.reason;
    }
};

// Rows of the set-aside table in the order they were moved; none when it is missing.
inline std::vector<SetAside> setAsideRows() {
    std::vector<SetAside> rows;
    sqlite3* db = nullptr;
    sqlite3_open(PendingTables::dbPath().c_str(), &db);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db,
                           "select PendingID, PendingTransaction, Reason from "
                           "T_Set_Aside_Transactions order by ID",
                           -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            rows.push_back({static_cast<long>(sqlite3_column_int64(st, 0)),
                            reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                            reinterpret_cast<const char*>(sqlite3_column_text(st, 2))});
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// "<Y>-<M>-<D>_TX_file.log" of today in the working directory: where a notification goes when
// the database refuses it.
inline std::string dayFile() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return testsupport::homeFile(std::to_string(t.tm_year + 1900) + "-" +
                                 std::to_string(t.tm_mon + 1) + "-" + std::to_string(t.tm_mday) +
                                 "_TX_file.log");
}

// The records the rows hold: a sealed row opened, a row in clear as it is; a sealed row that
// does not open gives "<not opened>".
inline std::vector<std::string> pendingRecords() {
    std::vector<std::string> records;
    for (const std::string& row : pendingRows()) {
        std::string record;
        if (!SealedText::isSealed(row)) {
            records.push_back(row);
        } else {
            records.push_back(testsupport::openSealed(row, record) ? record : "<not opened>");
        }
    }
    return records;
}

// Stores the texts as pending rows, in order, in one transaction (one disk sync for all),
// waiting for the database while a sender under test reads or deletes rows; a failure fails the
// test.
inline void insertRows(const std::vector<std::string>& texts) {
    sqlite3* db = nullptr;
    sqlite3_open(PendingTables::dbPath().c_str(), &db);
    sqlite3_busy_timeout(db, testsupport::kDbBusyMs);
    bool stored = sqlite3_exec(db, "begin immediate;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    stored = stored && sqlite3_prepare_v2(db,
                                          "insert into T_Pending_Transactions "
                                          "(PendingTransaction) values (?);",
                                          -1, &st, nullptr) == SQLITE_OK;
    for (const std::string& text : texts) {
        if (!stored) break;
        sqlite3_bind_text(st, 1, text.c_str(), -1, SQLITE_TRANSIENT);
        stored = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    if (sqlite3_exec(db, stored ? "commit;" : "rollback;", nullptr, nullptr, nullptr) != SQLITE_OK)
        stored = false;
    if (!stored) ADD_FAILURE() << "pending rows not stored: " << sqlite3_errmsg(db);
    sqlite3_close(db);
}

inline void insertRow(const std::string& text) {
    insertRows({text});
}

}  // namespace ssatest
