// What libkelsid's operations add to the shared call sequence: their buffer sizes, the routes
// to kelsid and to vantor, the operation's first log line and its ticket.
#include "client/kelsid/KelsidCall.h"

#include "client/kelsid/KelsidRuntime.h"
#include "wire/KelsidFieldLimits.h"

namespace kelsidlib {

namespace {

// vantor takes a request from one receive of this many bytes: a longer one would arrive cut.
constexpr int kVantorRequestLimit = 512;

// kelsid reads every field of a request as long as its request buffer takes, longer than any
// this library composes; vantor takes no more than its single receive.
constexpr int kKelsidRequestLimit = kRequestSize - 1;
static_assert(kKelsidRequestLimit <= static_cast<int>(KelsidFields::kRequestMax),
              "kelsid reads whole every request this library sends");
const client::CallRoute kKelsidRoute = {exchangeWithKelsid, kKelsidRequestLimit};
const client::CallRoute kVantorRoute = {exchangeWithVantor, kVantorRequestLimit};

const client::CallRoute& routeTo(Server server) {
    return server == Server::Vantor ? kVantorRoute : kKelsidRoute;
}

}  // namespace

KelsidCall::KelsidCall(const char* operation, const char* logText, Server server)
    : CallBuffers(context(), routeTo(server), operation) {
    logga(textOf(logText), 0);
}

const char* KelsidCall::newTicket(char* callerTicket) {
    client::drawRequestTicket(m_ticket, callerTicket);
    return m_ticket;
}

}  // namespace kelsidlib
