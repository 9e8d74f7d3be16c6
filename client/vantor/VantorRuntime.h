// libvantor's runtime: exported globals, INI flags, log, reply fields, product-code mapping.
#pragma once

#include <cstdint>

#include "client/common/ClientExport.h"
#include "client/common/ClientProfile.h"

extern "C" {
PELVORIA_CLIENT_EXPORT extern char path[client::kPathSize];
PELVORIA_CLIENT_EXPORT extern char versione[client::kVersionSize];
PELVORIA_CLIENT_EXPORT extern bool _debug_file;
PELVORIA_CLIENT_EXPORT extern bool _letto_ini;
PELVORIA_CLIENT_EXPORT extern int MappingEnabled;
}

// The runtime functions are exported under their C++ names (outside the plain-name interface).
PELVORIA_CLIENT_EXPORT int argv_parse(char* text, char* key, char* value, int max);
PELVORIA_CLIENT_EXPORT int leggiIni();
PELVORIA_CLIENT_EXPORT void logga(const char* text, int force);
PELVORIA_CLIENT_EXPORT bool GetFieldCSV(int n, char* src, char* dst, int max);
PELVORIA_CLIENT_EXPORT bool GetFieldCSV(int n, char* src, char* dst, int max, char sep);
PELVORIA_CLIENT_EXPORT int ReadCodEanMapping(char* key, char* dst);
PELVORIA_CLIENT_EXPORT char* hex_to_char(char* hex, char* dst);
PELVORIA_CLIENT_EXPORT std::int64_t millitime();

// Exchange with vantor on port 30101, the answer read until vantor closes: 1 exchanged, 0 failed
// or an answer longer than the 4097-byte answer buffer holds (emptied).
PELVORIA_CLIENT_EXPORT int InviaDati(const char* request, char* answer);

// Process list of vantor programs (at least 100 bytes in out); returns 1.
int getProcessStr(const char* pattern, char* out);

namespace vantorlib {
// The library's runtime context for the shared client functions.
const client::ClientContext& context();
}  // namespace vantorlib
