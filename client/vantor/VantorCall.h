// What every libvantor operation shares: working buffers, request limit, exchange and result.
#pragma once

#include "client/common/ClientRequest.h"
#include "wire/OperationCodes.h"

namespace vantorlib {

// The operation codes of the cash-register protocol, by their names.
using namespace OperationCodes;

// Working buffers of an operation.
constexpr int kRequestSize = 5000;
constexpr int kAnswerSize = 50000;
constexpr int kResultSize = 10;
constexpr int kWorkSize = 50000;
// vantor reads a request with one receive of this many bytes: a longer one would arrive cut.
constexpr int kMaxRequestLength = 512;
// Size of a product field: it never needs more than a whole request.
constexpr int kProductFieldSize = kMaxRequestLength + 1;

// Field of the answer that carries vantor's result.
constexpr int kResultField = 5;

// Results of the library besides vantor's own.
constexpr int kDone = 0;
constexpr int kExchangeFailed = 1009;
constexpr int kFieldMissing = 1010;

// Fixed log texts shared by several operations.
constexpr const char* kSentText = "Invio dati OK";
constexpr const char* kResultErrorText = "Errore su esito chiamata:";
constexpr const char* kForeignTextText = "testo con ';' o carattere di controllo: non inviata";

// A caller's text, or the empty text for a null pointer.
const char* textOf(const char* text);

// Writes one library log line built from a printf format (bounded).
void logLine(int force, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Console text of an operation, on the caller's standard output.
void console(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Draws the ticket of a request into ticket (11 bytes, terminated) and copies its ten
// characters, without terminator, into the caller's output when one is given.
void drawTicket(char* ticket, char* callerOutput);

// Builds the product field of the request with code opCode from the caller's product code,
// through the product-code mapping when it is enabled. False when it does not fit out.
bool productField(const char* opCode, const char* productCode, char* out, int outSize);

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

// The working buffers of one operation (zeroed at construction) and its exchange with vantor.
class Call {
  public:
    // operation: the name the operation's forced log lines give.
    explicit Call(const char* operation);
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // Request buffer for formatRequest, and what it returned: a request that could not be
    // formatted, or that is longer than vantor's single receive, is never sent (forced log line
    // "Richiesta oltre 512 caratteri: non inviata"); nor is one refused for a caller's text
    // with a ';' or a control character (forced log line "<operation>: " kForeignTextText).
    char* request() { return m_request; }
    static constexpr int requestSize() { return kRequestSize; }
    void accept(client::RequestBuild build);

    // Sends the request and reads the result field: kExchangeFailed when nothing was
    // exchanged, otherwise the field's decimal value (0 when absent or not a number).
    int exchange(const ExchangeTexts& texts, int resultField = kResultField);

    // The result field as received (at most kResultSize - 1 characters).
    const char* resultText() const { return m_result; }
    char* answer() { return m_answer; }

    // Copies field n of the answer into out (size bytes); false when the field is missing or
    // out is null.
    bool field(int n, char* out, int size);

  private:
    char m_request[kRequestSize];
    char m_answer[kAnswerSize];
    char m_result[kResultSize];
    const char* m_operation;
    bool m_sendable = false;
};

}  // namespace vantorlib
