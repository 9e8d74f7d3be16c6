// One request to a local server: connect, send, single receive, close; failure reporting.
#include "client/common/ClientExchange.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "base/BoundedCopy.h"
#include "client/common/ClientIni.h"
#include "client/common/ClientLog.h"
#include "client/common/ClientSocket.h"

namespace client {

namespace {

constexpr const char* kLocalHost = "localhost";
constexpr int kExceptionLineSize = 512;

constexpr const char* kUnknownFailure = "unexpected failure";

// The answer buffer holds MAXRECV characters and a terminator.
void copyAnswer(const std::string& reply, char* answer) {
    copyBounded(answer, static_cast<size_t>(MAXRECV) + 1, reply.data(), reply.size());
}

void reportFailure(const ClientContext& ctx, const char* server, const char* description,
                   ServerProcesses* found) {
    char line[kExceptionLineSize];
    std::snprintf(line, sizeof line, "Exception was caught:%s", description);
    writeLibraryLog(ctx, line, 1);
    ServerProcesses local;
    ServerProcesses& listed = found != nullptr ? *found : local;
    char text[kProcessListSize] = {};
    listServerProcesses(ctx, server, text, &listed);
    writeLibraryLog(ctx, text, 1);
}

// Connect, send, one receive; true when all three worked. A failure's description goes into
// failure (bounded); after a connection the answer is written, empty when send or receive failed.
bool exchangeOnce(const ClientContext& ctx, int port, const char* request, char* answer,
                  bool printAnswer, char* failure, size_t failureSize) {
    bool connected = false;
    bool failed = false;
    std::string reply;
    try {
        ClientSocket socket(ctx.profile, ctx.dir, kLocalHost, port);
        connected = true;
        socket << std::string(request != nullptr ? request : "");
        socket >> reply;
    } catch (const SocketException& e) {
        failed = true;
        copyText(failure, failureSize, e.description().c_str());
    } catch (const std::exception& e) {
        failed = true;
        copyText(failure, failureSize, e.what());
    }
    if (!connected) return false;
    if (failed) reply.clear();
    copyAnswer(reply, answer);
    if (printAnswer) {
        std::printf("\nDati ricevuti: %s", answer);
        std::fflush(stdout);
    }
    return !failed;
}

}  // namespace

bool programPath(const ClientContext& ctx, const char* name, char* out, int outSize) {
    return joinPath(ctx.dir, name, out, outSize);
}

void listServerProcesses(const ClientContext& ctx, const char* name, char* out,
                         ServerProcesses* found) {
    ServerProcesses local;
    ServerProcesses& listed = found != nullptr ? *found : local;
    listed.count = 0;
    char program[kProgramPathSize] = {};
    if (programPath(ctx, name, program, sizeof program)) findServerProcesses(program, listed);
    describeServerProcesses(ctx.profile.processHeader, listed, out);
}

int exchangeWithServer(const ClientContext& ctx, int port, const char* server, const char* request,
                       char* answer, bool printAnswer, ServerProcesses* found) {
    if (found != nullptr) found->count = 0;
    // Nothing may leave the libraries' plain-name exports as an exception.
    char failure[kExceptionLineSize] = "Could not bind to port.";
    try {
        if (exchangeOnce(ctx, port, request, answer, printAnswer, failure, sizeof failure))
            return 1;
    } catch (...) {
        copyText(failure, sizeof failure, kUnknownFailure);
    }
    reportFailure(ctx, server, failure, found);
    return 0;
}

}  // namespace client
