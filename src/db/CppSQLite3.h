// The database layer over SQLite in one include: connection, query, table, statement,
// exception, formatting buffer and binary values.
#pragma once

#include "db/CppSQLite3Binary.h"
#include "db/CppSQLite3Buffer.h"
#include "db/CppSQLite3DB.h"
#include "db/CppSQLite3Exception.h"
#include "db/CppSQLite3Query.h"
#include "db/CppSQLite3Statement.h"
#include "db/CppSQLite3Table.h"
