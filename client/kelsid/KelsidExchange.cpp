// libkelsid's exchanges with kelsid and vantor, and the stop and restart of kelsid.
#include <signal.h>

#include <cstdio>

#include "client/common/ClientExchange.h"
#include "client/common/ClientLog.h"
#include "client/common/ServerProcess.h"
#include "client/common/Socket.h"
#include "client/kelsid/KelsidRuntime.h"

namespace {

// How long a stopped kelsid may take to end before it is killed, and to go after the kill.
constexpr int kStopWaitMs = 5000;
constexpr int kKillWaitMs = 2000;
// Lines are formatted into a buffer of this size; snprintf cuts a longer line rather than writing
// past it.
constexpr int kLineSize = 512;
// The answer buffer of the exported exchanges.
constexpr int kExportedAnswerSize = MAXRECV + 1;

// The two links differ in port, program and the third flag (false for kelsid, true for vantor);
// both wait the same answer gap.
const client::ServerLink kKelsidLink = {client::kKelsidPort, client::kKelsidProgram, false,
                                        client::kAnswerGapMs};
const client::ServerLink kVantorLink = {client::kVantorPort, client::kVantorProgram, true,
                                        client::kAnswerGapMs};

// Formats one text into a forced log line (force 1), so format must take exactly one %s.
void logForced(const char* format, const char* text) {
    char line[kLineSize];
    std::snprintf(line, sizeof line, format, text);
    logga(line, 1);
}

// As logForced, for a format that takes exactly one %d.
void logForcedNumber(const char* format, int number) {
    char line[kLineSize];
    std::snprintf(line, sizeof line, format, number);
    logga(line, 1);
}

// Stops the listed kelsid processes: SIGTERM, a bounded wait, then SIGKILL.
void stopPaymentServer(const client::ServerProcesses& running, const char* program) {
    // SIGKILL is reached only when the processes are not all gone within kStopWaitMs of the
    // SIGTERM.
    client::signalServerProcesses(running, program, SIGTERM);
    if (client::waitServerProcessesGone(running, program, kStopWaitMs)) return;
    logForced("Payment server %s did not stop on SIGTERM: killing it", program);
    client::signalServerProcesses(running, program, SIGKILL);
    if (!client::waitServerProcessesGone(running, program, kKillWaitMs))
        logForced("Payment server %s is still running after SIGKILL", program);
}

}  // namespace

namespace kelsidlib {

// exchangeAnswer fills listed with the kelsid processes it finds. Only after a Failed end with at
// least one of them are they sent SIGTERM, and only if the program path can be built. There is no
// SIGKILL and no restart here.
client::ExchangeEnd exchangeWithKelsid(const char* request, char* answer, int answerSize) {
    const client::ClientContext& ctx = context();
    client::ServerProcesses listed;
    const client::ExchangeEnd end =
        client::exchangeAnswer(ctx, kKelsidLink, request, answer, answerSize, &listed);
    if (end == client::ExchangeEnd::Failed && listed.count > 0) {
        char program[client::kProgramPathSize] = {};
        if (client::programPath(ctx, client::kKelsidProgram, program, sizeof program))
            client::signalServerProcesses(listed, program, SIGTERM);
    }
    return end;
}

// No process list is passed, so nothing is looked up or stopped after a failed exchange with
// vantor.
client::ExchangeEnd exchangeWithVantor(const char* request, char* answer, int answerSize) {
    return client::exchangeAnswer(context(), kVantorLink, request, answer, answerSize, nullptr);
}

}  // namespace kelsidlib

// The caller's answer buffer must hold kExportedAnswerSize bytes. Done becomes 1 and every other
// end becomes 0.
int InviaDati(const char* request, char* answer) {
    return kelsidlib::exchangeWithKelsid(request, answer, kExportedAnswerSize) ==
                   client::ExchangeEnd::Done
               ? 1
               : 0;
}

// This calls exchangeWithServer directly rather than exchangeWithVantor, and returns its result
// unchanged.
int InviaDatiMultiUtility(const char* request, char* answer) {
    return client::exchangeWithServer(kelsidlib::context(), kVantorLink, request, answer, nullptr);
}

// Returns 1 whatever the listing finds.
int getProcessStr(const char* pattern, char* out) {
    client::listServerProcesses(kelsidlib::context(), pattern, out, nullptr);
    return 1;
}

// Returns 0 before any process is touched when the program path cannot be built. Otherwise it
// finds, stops and starts the program by that path, and returns 1 only for a successful detached
// start.
int KillAndStartPaymentServer() {
    char program[client::kProgramPathSize] = {};
    if (!client::programPath(kelsidlib::context(), client::kKelsidProgram, program, sizeof program))
        return 0;
    client::ServerProcesses running;
    client::findServerProcesses(program, running);
    if (running.count > 0) {
        stopPaymentServer(running, program);
        // This line records what was found before the stop sequence, which has already run.
        logForced("A process having name %s is running", program);
    } else {
        logForced("A process having name %s is not running", program);
    }
    logga("Trying to Start Payment Server", 1);
    int error = 0;
    switch (client::startDetached(program, &error)) {
        case client::StartResult::Started:
            return 1;
        case client::StartResult::ForkFailed:
            logga("Fork() Failed. Unable to create new process", 1);
            return 0;
        case client::StartResult::ExecFailed:
            // error is the number that startDetached reported for the failed exec.
            logForcedNumber("Child Process Unable to start payment server %d. Killing itself",
                            error);
            return 0;
    }
    // Reached only for a StartResult outside the three handled cases.
    return 0;
}
