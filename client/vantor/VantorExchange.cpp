// libvantor's exchange with vantor and its process list.
#include "client/common/ClientExchange.h"
#include "client/vantor/VantorRuntime.h"

int InviaDati(const char* request, char* answer) {
    return client::exchangeWithServer(vantorlib::context(), client::kVantorPort,
                                      client::kVantorProgram, request, answer, false, nullptr);
}

int getProcessStr(const char* pattern, char* out) {
    client::listServerProcesses(vantorlib::context(), pattern, out, nullptr);
    return 1;
}
