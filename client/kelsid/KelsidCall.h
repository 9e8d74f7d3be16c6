// What libkelsid's operations add to the shared call sequence: their buffer sizes, the routes
// to kelsid and to vantor, the operation's first log line, its ticket and its data outputs.
#pragma once

#include <climits>
#include <cstddef>
#include <initializer_list>

#include "client/common/ClientCall.h"

namespace kelsidlib {

using client::ExchangeTexts;
using client::kDone;
using client::kFieldMissing;
using client::reportingTexts;
using client::textOf;

// Working buffers of an operation.
constexpr int kRequestSize = 8000;
constexpr int kAnswerSize = 10000;

// The largest amount of kelsid's requests: eight digits ("%08ld"); the advanced requests carry
// a 32-bit number ("%d").
constexpr long long kAmountLargest = 99999999LL;
constexpr long long kAdvancedAmountLargest = INT_MAX;

// Fields of kelsid's answers: the result of a request without a ticket field, then the data
// fields that follow the result.
constexpr int kUnticketedResultField = 4;
constexpr int kDataField = 6;

// The server an operation talks to.
enum class Server { Kelsid, Vantor };

// A caller's output buffer and its size in bytes (a null buffer is never written).
struct Output {
    char* buffer;
    int size;
};

// One operation of libkelsid: it writes the operation's first log line (not forced) when it
// is made, then formats, exchanges and reads as the shared sequence does.
class KelsidCall : public client::CallBuffers<kRequestSize, kAnswerSize> {
  public:
    // operation: the name of its forced lines; logText: its first log line.
    KelsidCall(const char* operation, const char* logText, Server server = Server::Kelsid);

    // Draws the request's ticket, copies its ten characters into callerTicket (when given) and
    // returns it for the request.
    const char* newTicket(char* callerTicket);

    // Exchanges the request (result in field 5) and, after a result of 0, reads the data fields
    // from kDataField on into the outputs, in order: an answer that does not hold them all is
    // kFieldMissing with every output left as it was; so is the first field longer than its
    // output (that output and the later ones are left as they were).
    int exchangeAndRead(const ExchangeTexts& texts, std::initializer_list<Output> outputs);

  private:
    char m_ticket[client::kTicketSize] = {};
};

}  // namespace kelsidlib
