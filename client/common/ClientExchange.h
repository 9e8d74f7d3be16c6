// One request to a local server: connect, send, single receive, close; failure reporting.
#pragma once

#include "client/common/ClientProfile.h"
#include "client/common/ServerProcess.h"

namespace client {

// Ports of the two servers.
constexpr int kVantorPort = 30101;
constexpr int kKelsidPort = 30000;
// Executable names of the two servers in the working directory.
constexpr const char* kVantorProgram = "vantor";
constexpr const char* kKelsidProgram = "kelsid";

// Full path of a server program in the working directory; false when it does not fit.
bool programPath(const ClientContext& ctx, const char* name, char* out, int outSize);

// The library's process list (`getProcessStr`): the profile's header and the processes that run
// the program name of the working directory, into out (kProcessListSize bytes).
void listServerProcesses(const ClientContext& ctx, const char* name, char* out,
                         ServerProcesses* found);

// Sends request to the local server on port and copies the answer of one receive (at most
// MAXRECV bytes) into answer, which holds MAXRECV + 1 bytes. Returns 1 exchanged, 0 failed.
// A failed connect leaves answer untouched; a failed send or receive empties it. On failure
// the forced lines "Exception was caught:%s" and the process list of server are written, and
// found (when given) receives the processes listed. printAnswer prints "\nDati ricevuti: %s".
// No exception leaves it: any other failure is reported and returned the same way.
int exchangeWithServer(const ClientContext& ctx, int port, const char* server, const char* request,
                       char* answer, bool printAnswer, ServerProcesses* found);

}  // namespace client
