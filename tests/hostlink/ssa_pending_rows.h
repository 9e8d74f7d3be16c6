// The rows of the pending-notification table, for the SSA store and send tests, as stored and
// as the records they hold (a test that includes this links OpenSSL::Crypto).
#pragma once

#include <sqlite3.h>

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

}  // namespace ssatest
