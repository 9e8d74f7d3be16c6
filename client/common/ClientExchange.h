// One request to a local server: connect, send, the whole answer up to the server's close;
// failure reporting.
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

// The longest an answer may take once it has begun, from its first byte to the server's close:
// both servers send an answer at once and close the connection, so an answer not whole by then
// will not be completed (or is trickled to hold the caller).
constexpr int kAnswerGapMs = 5000;

// One server as the exchange reaches it.
struct ServerLink {
    int port;
    const char* program;  // executable name, for the process list after a failure
    bool printAnswer;     // prints "\nDati ricevuti: %s" with the answer buffer
    int gapMs;            // kAnswerGapMs
};

// How one exchange ended.
enum class ExchangeEnd {
    Done,       // the whole answer is in the answer buffer
    Failed,     // connect, send or the first receive failed: nothing was exchanged
    AnswerCut,  // the answer did not fit the buffer or stopped before the close: emptied
};

// Sends request to the local server and reads its answer until the server closes the
// connection, into answer (answerSize bytes, terminated). A failed connect leaves answer
// untouched; a failed send or receive, or a cut answer, empties it. On failure the forced lines
// "Exception was caught:%s" and the process list of the server are written, and found (when
// given) receives the processes listed; a cut answer writes its own forced line. No exception
// leaves it: any other failure is reported and returned the same way.
ExchangeEnd exchangeAnswer(const ClientContext& ctx, const ServerLink& link, const char* request,
                           char* answer, int answerSize, ServerProcesses* found);

// The exchange as the libraries export it: answer holds MAXRECV + 1 bytes; 1 when the whole
// answer fits there, 0 otherwise (a failure, or an answer too long for it, which is emptied).
int exchangeWithServer(const ClientContext& ctx, const ServerLink& link, const char* request,
                       char* answer, ServerProcesses* found);

}  // namespace client
