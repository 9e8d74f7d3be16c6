// One request to a local server: connect, send, single receive, close; failure reporting.
#include "ClientExchange.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "ClientIni.h"
#include "ClientLog.h"
#include "ClientSocket.h"

namespace client {

namespace {

constexpr const char* kLocalHost = "localhost";
constexpr int kExceptionLineSize = 512;

void copyAnswer(const std::string& reply, char* answer) {
    const size_t length = reply.size() < static_cast<size_t>(MAXRECV) ? reply.size() : MAXRECV;
    std::memcpy(answer, reply.data(), length);
    answer[length] = '\0';
}

void reportFailure(const ClientContext& ctx, const char* server, const std::string& description,
                   ServerProcesses* found) {
    char line[kExceptionLineSize];
    std::snprintf(line, sizeof line, "Exception was caught:%s", description.c_str());
    writeLibraryLog(ctx, line, 1);
    ServerProcesses local;
    ServerProcesses& listed = found != nullptr ? *found : local;
    char text[kProcessListSize] = {};
    listServerProcesses(ctx, server, text, &listed);
    writeLibraryLog(ctx, text, 1);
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
    bool connected = false;
    std::string reply;
    std::string failure;
    try {
        ClientSocket socket(ctx.profile, ctx.dir, kLocalHost, port);
        connected = true;
        socket << std::string(request != nullptr ? request : "");
        socket >> reply;
    } catch (const SocketException& e) {
        failure = e.description();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (connected) {
        if (!failure.empty()) reply.clear();
        copyAnswer(reply, answer);
        if (printAnswer) {
            std::printf("\nDati ricevuti: %s", answer);
            std::fflush(stdout);
        }
    }
    if (failure.empty() && connected) return 1;
    if (failure.empty()) failure = "Could not bind to port.";
    reportFailure(ctx, server, failure, found);
    return 0;
}

}  // namespace client
