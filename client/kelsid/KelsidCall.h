// What libkelsid's operations add to the shared call sequence: their buffer sizes, the routes
// to kelsid and to vantor, the operation's first log line and its ticket.
#pragma once

#include <climits>
#include <cstddef>

#include "client/common/ClientCall.h"

namespace kelsidlib {

using client::ExchangeTexts;
using client::kDataField;
using client::kDone;
using client::kFieldMissing;
using client::Output;
using client::reportingTexts;
using client::textOf;

// Working buffers of an operation.
constexpr int kRequestSize = 8000;
constexpr int kAnswerSize = 10000;

// The largest amount of kelsid's requests: eight digits ("%08ld"); the advanced requests carry
// a 32-bit number ("%d").
constexpr long long kAmountLargest = 99999999LL;
constexpr long long kAdvancedAmountLargest = INT_MAX;

// Field of kelsid's answers that carries the result of a request without a ticket field.
constexpr int kUnticketedResultField = 4;

// The server an operation talks to.
enum class Server { Kelsid, Vantor };

// One operation of libkelsid: it writes the operation's first log line (not forced) when it
// is made, then formats, exchanges and reads as the shared sequence does.
class KelsidCall : public client::CallBuffers<kRequestSize, kAnswerSize> {
  public:
    // operation: the name of its forced lines; logText: its first log line.
    KelsidCall(const char* operation, const char* logText, Server server = Server::Kelsid);

    // Draws the request's ticket, copies its ten characters into callerTicket (when given) and
    // returns it for the request.
    const char* newTicket(char* callerTicket);

  private:
    char m_ticket[client::kTicketSize] = {};
};

}  // namespace kelsidlib
