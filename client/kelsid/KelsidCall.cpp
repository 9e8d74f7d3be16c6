// What libkelsid's operations add to the shared call sequence: their buffer sizes, the routes
// to kelsid and to vantor, the operation's first log line, its ticket and its data outputs.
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

int KelsidCall::exchangeAndRead(const ExchangeTexts& texts, std::initializer_list<Output> outputs) {
    const int count = static_cast<int>(outputs.size());
    const int result =
        exchange(texts, client::kResultField, count > 0 ? kDataField + count - 1 : 0);
    if (result != kDone) return result;
    int n = kDataField;
    for (const Output& out : outputs) {
        if (wholeField(n, out.buffer, out.size) != client::FieldCopy::Found) return kFieldMissing;
        ++n;
    }
    return kDone;
}

}  // namespace kelsidlib
