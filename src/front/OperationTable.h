// The table of operation codes a listener dispatches on: rows of code, handler and match rule,
// the lookup in table order and the call of the row found.
#pragma once

#include <cstddef>

#include "pacc/SocketTCP.h"

namespace Front {

// Submit handlers hand a request to the worker; query handlers answer from the shared state.
enum class OperationKind { Submit, Query };

// How a row's code names a request's code: the same text, or the request's code begins with
// the row's (a row "GST" takes "GSTX"; a row "00" takes "001").
enum class CodeMatch { Whole, Prefix };

// True when code is named by rowCode under rule; case-sensitive.
bool codeMatches(const char* rowCode, CodeMatch rule, const char* code);

// One row of a listener's table; Server is the program's listener class.
template <class Server>
struct Operation {
    const char* code;
    const char* handler;  // the member's name, for logs and tests
    OperationKind kind;
    // The handler's result: 1 handed over or answered, 0 refused (the listener ignores it).
    int (*call)(Server& server, PACC::Socket::TCP* connection, char* request, const char* code);
    CodeMatch match = CodeMatch::Whole;
};

// The first row of table, in its order, whose code and match rule name code; null when none
// does or code is null. Row: any type with the members code and match.
template <class Row, std::size_t N>
const Row* findRow(const Row (&table)[N], const char* code) {
    if (code == nullptr) return nullptr;
    for (const Row& row : table) {
        if (codeMatches(row.code, row.match, code)) return &row;
    }
    return nullptr;
}

// Calls the handler of row with the request being served; false, nothing called, for no row.
template <class Server>
bool callOperation(const Operation<Server>* row, Server& server, PACC::Socket::TCP& connection,
                   char* request, const char* code) {
    if (row == nullptr) return false;
    row->call(server, &connection, request, code);
    return true;
}

}  // namespace Front
