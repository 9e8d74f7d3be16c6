// The call sequence every client operation shares: zeroed working buffers, a bounded request,
// one exchange with its server, the result rule and the reading of answer fields.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "client/common/ClientExchange.h"
#include "client/common/ClientProfile.h"
#include "client/common/ClientRequest.h"
#include "client/common/ClientText.h"

namespace client {

// Results of the libraries besides the server's own.
constexpr int kDone = 0;
constexpr int kExchangeFailed = 1009;
constexpr int kFieldMissing = 1010;

// Size of the buffer the result field is read into (at most 9 characters).
constexpr int kResultSize = 10;
// Field of the answer that carries the result of a request with a ticket field, and the first
// of the data fields that follow it.
constexpr int kResultField = 5;
constexpr int kDataField = 6;
// Size of a ticket buffer: ten digits and a terminator.
constexpr int kTicketSize = 11;

// Fixed log texts shared by several operations.
constexpr const char* kSentText = "Invio dati OK";
constexpr const char* kResultErrorText = "Errore su esito chiamata:";
constexpr const char* kForeignTextText = "testo con ';' o carattere di controllo: non inviata";
// Reason of a refusal (Call::refuse) for a caller's text holding a character that the host or
// terminal splits the text's field on ('$', '|', '&', ...).
constexpr const char* kSplitTextText = "testo con separatore di campo: non inviata";
// Reason of a refusal for an amount its field cannot carry as it is (sign, comma, letters, too
// many digits, empty where one is required).
constexpr const char* kBadAmountText = "importo non valido: non inviata";

// Reason of a refusal for a caller's text longer than the field that carries it.
constexpr const char* kTooLongText = "testo oltre la lunghezza del suo campo: non inviata";

// A caller's text, or the empty text for a null pointer.
const char* textOf(const char* text);

// Draws the ticket of a request into ticket (kTicketSize bytes, terminated) and copies its ten
// characters, without terminator, into the caller's output when one is given.
void drawRequestTicket(char* ticket, char* callerOutput);

// Texts an operation writes around its exchange.
struct ExchangeTexts {
    const char* failed = nullptr;  // written when the exchange fails
    bool reportsSent = false;      // kSentText once the exchange is done
    bool logsAnswer = false;       // "ricevuto" and the whole answer after kSentText
    bool reportsError = false;     // kResultErrorText and the result field for a non-zero result
};

// Texts of an operation that reports its exchange: kSentText and the error lines, with failed
// (may be null) for a failed exchange.
ExchangeTexts reportingTexts(const char* failed);

// The library's exchange with one server, reading the whole answer into answer (answerSize
// bytes).
using ExchangeFunction = ExchangeEnd (*)(const char* request, char* answer, int answerSize);

// Where a call's request goes and how long it may be (checksum included).
struct CallRoute {
    ExchangeFunction exchange;
    int maxRequestLength;
};

// One operation's working buffers (owned by CallBuffers, zeroed there) and its exchange.
class Call {
  public:
    // operation: the name the operation's forced log lines give. A null request or answer
    // buffer makes a call that refuses every request.
    Call(const ClientContext& ctx, const CallRoute& route, const char* operation, char* request,
         int requestSize, char* answer, int answerSize);
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // What formatRequest made of the request buffer: a request that could not be formatted,
    // or that is longer than the route allows, is never sent (forced log line "Richiesta oltre
    // <limit> caratteri: non inviata"); nor is one refused for a caller's text with a ';' or a
    // control character (forced log line "<operation>: " kForeignTextText).
    void accept(RequestBuild build);
    // Formats the request into the request buffer and accepts it.
    void compose(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Leaves the request unsent for a reason of the operation's own (a value that does not fit
    // its field): forced log line "<operation>: <reason>".
    void refuse(const char* reason);
    // Whether the request may carry amount, which its field holds from 0 to largest; otherwise
    // the request is refused (kBadAmountText).
    bool acceptsAmount(long long amount, long long largest);
    // Whether none of texts (null reads as empty) holds a character of separators, those its
    // receiver splits the field on; otherwise the request is refused (kSplitTextText).
    bool acceptsTexts(const char* separators, std::initializer_list<const char*> texts);
    // Whether text (null reads as empty) holds at most longest characters, what its field
    // carries; otherwise the request is refused (kTooLongText).
    bool acceptsLength(const char* text, std::size_t longest);

    char* request() { return m_request; }
    // Size of the request buffer (1 when the working buffers could not be had).
    int requestCapacity() const { return m_requestSize; }
    const char* answer() const { return m_answer; }
    const char* resultText() const { return m_result; }

    // Sends the request and reads the result field: kExchangeFailed when nothing was
    // exchanged, kFieldMissing when the answer did not fit the answer buffer, stopped before
    // the server closed or is not sound (answerFields: the answer is then emptied), 1011 for the
    // server's bare refusal "1011", kFieldMissing for any other answer without the field, otherwise
    // the field's decimal value (0 when empty or not a number). For an operation that reads no
    // field but the result.
    int exchange(const ExchangeTexts& texts, int resultField = kResultField);
    // Exchanges the request as exchange does and, after a result of 0, copies the answer's
    // fields from firstField on into outputs, one each, in order (copyWholeFields). The last of
    // them is the last field the answer must hold: an answer of result 0 without it is not
    // whole (kFieldMissing, the answer emptied). A field longer than its output, or missing, is
    // kFieldMissing with every output left as it was.
    int exchangeAndRead(const ExchangeTexts& texts, std::initializer_list<Output> outputs,
                        int firstField = kDataField, int resultField = kResultField);

    // Copies field n of the answer into out (size bytes); false when the field is missing or
    // out is null.
    bool field(int n, char* out, int size) const;
    // True when the answer has field n (within the library's field window).
    bool hasField(int n) const;

  private:
    // exchange, for an operation whose last field read after a result of 0 is lastField.
    int exchangeFor(const ExchangeTexts& texts, int resultField, int lastField);
    void logForced(const char* text) const;
    // Empties an answer that is not whole and writes the forced line "Risposta di <length>
    // caratteri <reason>: scartata".
    void discardAnswer(const char* reason);

    const ClientContext& m_ctx;
    const CallRoute m_route;
    const char* m_operation;
    char* m_request;
    int m_requestSize;
    char* m_answer;
    int m_answerSize;
    char m_result[kResultSize] = {};
    bool m_sendable = false;
    // Stand-ins for working buffers that could not be had: no request fits them.
    char m_noRequest[1] = {};
    char m_noAnswer[1] = {};
};

// Zeroed working buffers of one call, on the heap: an answer buffer of tens of KB must never
// sit on the stack of a caller that may have little of it left (a Java thread). When either
// cannot be had both read as null.
class HeapBuffers {
  public:
    HeapBuffers(int requestSize, int answerSize)
        : m_request(static_cast<std::size_t>(requestSize)),
          m_answer(static_cast<std::size_t>(answerSize)) {}

    char* request() const { return m_request && m_answer ? m_request.data() : nullptr; }
    char* answer() const { return m_request && m_answer ? m_answer.data() : nullptr; }

  private:
    HeapText m_request;
    HeapText m_answer;
};

// A Call with its own zeroed request and answer buffers of the library's sizes. When they
// cannot be had the call sends nothing and reports a failed exchange.
template <int RequestSize, int AnswerSize>
class CallBuffers : private HeapBuffers, public Call {
  public:
    CallBuffers(const ClientContext& ctx, const CallRoute& route, const char* operation)
        : HeapBuffers(RequestSize, AnswerSize),
          Call(ctx, route, operation, HeapBuffers::request(), RequestSize, HeapBuffers::answer(),
               AnswerSize) {}
    using Call::answer;
    using Call::request;
};

}  // namespace client
