// The database layer over SQLite in one include: connection, query, table, statement,
// exception, formatting buffer and binary values.
#pragma once

#include "CppSQLite3Binary.h"
#include "CppSQLite3Buffer.h"
#include "CppSQLite3DB.h"
#include "CppSQLite3Exception.h"
#include "CppSQLite3Query.h"
#include "CppSQLite3Statement.h"
#include "CppSQLite3Table.h"
