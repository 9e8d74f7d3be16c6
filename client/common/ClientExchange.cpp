// One request to a local server: connect, send, the whole answer up to the server's close;
// failure reporting.
#include "client/common/ClientExchange.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "base/BoundedCopy.h"
#include "client/common/ClientConsole.h"
#include "client/common/ClientIni.h"
#include "client/common/ClientLog.h"
#include "client/common/ClientSocket.h"

namespace client {

namespace {

// Only servers on the same machine are reached: the host is fixed and only the port comes from the
// link.
constexpr const char* kLocalHost = "localhost";
// Sizes both the logged exception line and the failure buffer of exchangeAnswer; snprintf cuts a
// longer description rather than overrunning.
constexpr int kExceptionLineSize = 512;

constexpr const char* kUnknownFailure = "unexpected failure";

constexpr int kCutLineSize = 128;

// Writes with force 1, so these lines reach the day log even when DEBUG is off. When found is
// null, the process list goes into a local ServerProcesses, so the list is still written.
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

// TooLong reports the buffer's capacity: with answerSize 101 the line says 100, since one byte is
// kept for the terminator. Any other cut reports the length read before the answer stopped.
void reportCut(const ClientContext& ctx, AnswerEnd end, int answerSize, std::size_t length) {
    char line[kCutLineSize];
    if (end == AnswerEnd::TooLong) {
        std::snprintf(line, sizeof line, "Risposta oltre %d caratteri: scartata", answerSize - 1);
    } else {
        std::snprintf(line, sizeof line, "Risposta interrotta dopo %zu caratteri: scartata",
                      length);
    }
    writeLibraryLog(ctx, line, 1);
}

// Connect, send, the whole answer. A failure's description goes into failure (bounded); after
// a connection the answer is written, empty when send or receive failed or the answer was cut.
ExchangeEnd exchangeOnce(const ClientContext& ctx, const ServerLink& link, const char* request,
                         char* answer, int answerSize, char* failure, size_t failureSize) {
    // connected tells a failed connect (answer left untouched) from a failure after it (answer
    // emptied); failed covers a throw from send or receive.
    bool connected = false;
    bool failed = false;
    AnswerEnd end = AnswerEnd::Nothing;
    std::size_t length = 0;
    try {
        // The constructor connects; if it throws, connected stays false.
        ClientSocket socket(ctx.profile, ctx.dir, kLocalHost, link.port);
        connected = true;
        // A null request is sent as an empty string.
        socket << std::string(request != nullptr ? request : "");
        end =
            socket.receiveAnswer(answer, static_cast<std::size_t>(answerSize), link.gapMs, &length);
    } catch (const SocketException& e) {
        failed = true;
        copyText(failure, failureSize, e.description().c_str());
    } catch (const std::exception& e) {
        failed = true;
        copyText(failure, failureSize, e.what());
    }
    if (!connected) return ExchangeEnd::Failed;
    // Any end other than Whole after a successful receive counts as a cut answer, and that answer
    // is discarded.
    const bool cut = !failed && end != AnswerEnd::Whole;
    if (failed || cut) answer[0] = '\0';
    if (cut) reportCut(ctx, end, answerSize, length);
    // Printed after the emptying, so a failed or cut exchange prints an empty answer.
    if (link.printAnswer) console("\nDati ricevuti: %s", answer);
    if (failed) return ExchangeEnd::Failed;
    return cut ? ExchangeEnd::AnswerCut : ExchangeEnd::Done;
}

}  // namespace

bool programPath(const ClientContext& ctx, const char* name, char* out, int outSize) {
    return joinPath(ctx.dir, name, out, outSize);
}

void listServerProcesses(const ClientContext& ctx, const char* name, char* out,
                         ServerProcesses* found) {
    ServerProcesses local;
    ServerProcesses& listed = found != nullptr ? *found : local;
    // The count is reset first, so a program path that does not fit still yields the header with
    // no processes.
    listed.count = 0;
    char program[kProgramPathSize] = {};
    if (programPath(ctx, name, program, sizeof program)) findServerProcesses(program, listed);
    describeServerProcesses(ctx.profile.processHeader, listed, out);
}

ExchangeEnd exchangeAnswer(const ClientContext& ctx, const ServerLink& link, const char* request,
                           char* answer, int answerSize, ServerProcesses* found) {
    // found is cleared before the early return, so a caller never sees a count left from an
    // earlier call.
    if (found != nullptr) found->count = 0;
    if (answer == nullptr || answerSize <= 0) return ExchangeEnd::Failed;
    // Nothing may leave the libraries' plain-name exports as an exception.
    char failure[kExceptionLineSize] = "Could not bind to port.";
    try {
        const ExchangeEnd end =
            exchangeOnce(ctx, link, request, answer, answerSize, failure, sizeof failure);
        if (end != ExchangeEnd::Failed) return end;
    } catch (...) {
        copyText(failure, sizeof failure, kUnknownFailure);
    }
    reportFailure(ctx, link.program, failure, found);
    return ExchangeEnd::Failed;
}

int exchangeWithServer(const ClientContext& ctx, const ServerLink& link, const char* request,
                       char* answer, ServerProcesses* found) {
    // The caller's buffer is taken to hold MAXRECV + 1 bytes; only Done gives 1, so a cut answer
    // also gives 0.
    constexpr int kExportedAnswerSize = MAXRECV + 1;
    return exchangeAnswer(ctx, link, request, answer, kExportedAnswerSize, found) ==
                   ExchangeEnd::Done
               ? 1
               : 0;
}

}  // namespace client
