// libkelsid's runtime: exported globals, INI flag, log and reply fields under plain names.
#pragma once

#include <cstdint>

#include "client/common/ClientExchange.h"
#include "client/common/ClientExport.h"
#include "client/common/ClientProfile.h"

extern "C" {
PELVORIA_CLIENT_EXPORT extern char path[client::kPathSize];
PELVORIA_CLIENT_EXPORT extern char versione[client::kVersionSize];
PELVORIA_CLIENT_EXPORT extern bool _debug_file;
PELVORIA_CLIENT_EXPORT extern bool _letto_ini;

PELVORIA_CLIENT_EXPORT int leggiIni();
PELVORIA_CLIENT_EXPORT void logga(const char* text, int force);
PELVORIA_CLIENT_EXPORT bool GetFieldCSV(int n, char* src, char* dst, int max);
PELVORIA_CLIENT_EXPORT bool GetFieldCSVExt(int n, char* src, char* dst, int max, char sep);
PELVORIA_CLIENT_EXPORT std::int64_t millitime();

// Exchange with kelsid on port 30000, the answer read until kelsid closes; after a failure the
// kelsid processes of the working directory are sent SIGTERM. 1 exchanged, 0 failed or an answer
// longer than the 4097-byte answer buffer holds (emptied).
PELVORIA_CLIENT_EXPORT int InviaDati(const char* request, char* answer);
// Exchange with vantor on port 30101, as InviaDati; nothing is stopped after a failure.
PELVORIA_CLIENT_EXPORT int InviaDatiMultiUtility(const char* request, char* answer);
// Stops the kelsid of the working directory and starts it again: 1 started, 0 not started.
PELVORIA_CLIENT_EXPORT int KillAndStartPaymentServer();
}

// KEY=VALUE scan of the INI text (not exported).
int argv_parse(char* text, char* key, char* value, int max);
// Process list of the server programs named pattern (at least 100 bytes in out); returns 1.
int getProcessStr(const char* pattern, char* out);

namespace kelsidlib {
// The library's runtime context for the shared client functions.
const client::ClientContext& context();

// The exchanges of libkelsid's operations: InviaDati's and InviaDatiMultiUtility's, with the
// whole answer read into an answer buffer of answerSize bytes.
client::ExchangeEnd exchangeWithKelsid(const char* request, char* answer, int answerSize);
client::ExchangeEnd exchangeWithVantor(const char* request, char* answer, int answerSize);
}  // namespace kelsidlib
