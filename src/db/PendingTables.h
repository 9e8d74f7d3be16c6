// The database of pending notifications and BMP records: its file name and the creation of
// its tables.
#pragma once

#include <memory>
#include <string>

#include "log/ILogger.h"

class CppSQLite3DB;

namespace PendingTables {

constexpr char DB_NAME[] = "Pel_Didazizo.db";
constexpr char TABLE_TRANSACTIONS[] = "T_Pending_Transactions";
constexpr char TABLE_BMP[] = "T_Pending_BMP";
constexpr char QUERY_SQLLITE_PART_1[] =
    "CREATE TABLE T_Pending_Transactions (ID INTEGER PRIMARY KEY, PendingTransaction "
    "varchar(2000));";
constexpr char QUERY_SQLLITE_PART_2[] =
    "CREATE INDEX IX_ID_PENDING_TRANSACTIONS ON T_Pending_Transactions(ID ASC);";
// Rows of T_Pending_Transactions that can never be sent (damaged, or not a record), kept for
// people: the row's text as it was, its ID there and why it was set aside.
constexpr char TABLE_SET_ASIDE[] = "T_Set_Aside_Transactions";
constexpr char QUERY_SET_ASIDE_PART_1[] =
    "CREATE TABLE T_Set_Aside_Transactions (ID INTEGER PRIMARY KEY, PendingID INTEGER, "
    "PendingTransaction varchar(2000), Reason varchar(100));";
constexpr char QUERY_SET_ASIDE_PART_2[] =
    "CREATE INDEX IX_PENDING_ID_SET_ASIDE ON T_Set_Aside_Transactions(PendingID ASC);";
constexpr char QUERY_SQLLITE_BMP_PART_1[] =
    "CREATE TABLE T_Pending_BMP (ID INTEGER PRIMARY KEY, BMP_COL varchar(10000) ,LEN_OUT "
    "INTEGER);";
constexpr char QUERY_SQLLITE_BMP_PART_2[] =
    "CREATE INDEX IX_ID_PENDING_BMP ON T_Pending_BMP(ID ASC);";

// "<working directory>/Pel_Didazizo.db".
std::string dbPath();

// Opens the database and creates each of the two tables (with its index) that is missing,
// logging to logger. A database error is logged and ends the set-up: false.
bool create(const std::shared_ptr<Log::ILogger>& logger);

// Creates table with its index on the open database when it is missing, logging to logger (may
// be null). A database error raises CppSQLite3Exception.
void createWhenMissing(CppSQLite3DB& db, const std::shared_ptr<Log::ILogger>& logger,
                       const char* table, const char* createTable, const char* createIndex);

}  // namespace PendingTables
