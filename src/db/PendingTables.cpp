// Creation of the tables of pending notifications and BMP records at start-up.
#include "db/PendingTables.h"

#include "base/WorkDir.h"
#include "db/CppSQLite3.h"
#include "log/LogFormat.h"

namespace PendingTables {

namespace {

// Logs only when a logger is given, so every caller may pass a null logger.
void say(const std::shared_ptr<Log::ILogger>& logger, Log::LogGravity::Value level,
         const std::string& text) {
    if (logger) logger->log(level, nullptr, text);
}

}  // namespace

void createWhenMissing(CppSQLite3DB& db, const std::shared_ptr<Log::ILogger>& logger,
                       const char* table, const char* createTable, const char* createIndex) {
    // An existing table is left as it is, its index included; a missing one gets both statements,
    // the table first because the index is built on it.
    if (db.tableExists(table)) return;
    say(logger, Log::LogGravity::DEBUG, Log::format("La tabella %s non esiste, la creo", table));
    db.execDML(createTable);
    // If the index statement raises, the table created just before it stays, and a later call
    // finds it and runs neither statement.
    db.execDML(createIndex);
}

std::string dbPath() {
    return WorkDir::file(DB_NAME);
}

bool create(const std::shared_ptr<Log::ILogger>& logger) {
    const std::string path = dbPath();
    say(logger, Log::LogGravity::INFO,
        Log::format("Inizio il setup del db (SSA_NOTIFICATIONS=1) in %s", path.c_str()));
    // A CppSQLite3Exception from the open or from either creation skips the close below and lands
    // in the catch.
    try {
        CppSQLite3DB db;
        db.open(path.c_str());
        // The set-aside table is not created here.
        createWhenMissing(db, logger, TABLE_TRANSACTIONS, QUERY_SQLLITE_PART_1,
                          QUERY_SQLLITE_PART_2);
        createWhenMissing(db, logger, TABLE_BMP, QUERY_SQLLITE_BMP_PART_1,
                          QUERY_SQLLITE_BMP_PART_2);
        db.close();
        return true;
    } catch (const CppSQLite3Exception& e) {
        say(logger, Log::LogGravity::ERROR,
            Log::format("Unable to create DB. ErrorCode: %d, ErrorMessage: %s", e.errorCode(),
                        e.errorMessage()));
    }
    // Reached only after the exception was logged.
    return false;
}

}  // namespace PendingTables
