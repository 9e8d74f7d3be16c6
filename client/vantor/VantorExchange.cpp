// libvantor's exchange with vantor and its process list.
#include "client/common/ClientExchange.h"
#include "client/vantor/VantorCall.h"
#include "client/vantor/VantorRuntime.h"

namespace {

// InviaDati and exchangeWhole both use this one link, so a change to its port, program or answer
// gap reaches both.
const client::ServerLink kVantorLink = {client::kVantorPort, client::kVantorProgram, false,
                                        client::kAnswerGapMs};

}  // namespace

int InviaDati(const char* request, char* answer) {
    return client::exchangeWithServer(vantorlib::context(), kVantorLink, request, answer, nullptr);
}

namespace vantorlib {

client::ExchangeEnd exchangeWhole(const char* request, char* answer, int answerSize) {
    return client::exchangeAnswer(context(), kVantorLink, request, answer, answerSize, nullptr);
}

}  // namespace vantorlib

// This always returns 1, whatever listServerProcesses finds, so callers learn the outcome only
// from out.
int getProcessStr(const char* pattern, char* out) {
    client::listServerProcesses(vantorlib::context(), pattern, out, nullptr);
    return 1;
}
