// The rows of the pending-notification table, for the SSA store and send tests.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "db/PendingTables.h"

namespace ssatest {

// Rows of the pending table, in ID order; none when the database or the table is missing.
inline std::vector<std::string> pendingRows() {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    sqlite3_open(PendingTables::dbPath().c_str(), &db);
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

}  // namespace ssatest
