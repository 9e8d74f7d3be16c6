// The call sequence every client operation shares: zeroed working buffers, a bounded request,
// one exchange with its server, the result rule and the reading of answer fields.
#include "client/common/ClientCall.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/FieldCheck.h"
#include "client/common/ClientLog.h"
#include "client/common/ClientText.h"
#include "wire/ResultCodes.h"

namespace client {

namespace {

constexpr int kLogLineSize = 1024;
constexpr char kFieldSeparator = ';';

}  // namespace

const char* textOf(const char* text) {
    return text != nullptr ? text : "";
}

void drawRequestTicket(char* ticket, char* callerOutput) {
    // Zeroing all kTicketSize bytes first leaves the buffer terminated after the ticket's
    // characters; the caller's output gets only kTicketLength characters, so it needs no room for
    // a terminator.
    std::memset(ticket, 0, kTicketSize);
    drawTicket(ticket);
    if (callerOutput != nullptr) std::memcpy(callerOutput, ticket, kTicketLength);
}

ExchangeTexts reportingTexts(const char* failed) {
    ExchangeTexts texts;
    texts.failed = failed;
    texts.reportsSent = true;
    texts.reportsError = true;
    return texts;
}

Call::Call(const ClientContext& ctx, const CallRoute& route, const char* operation, char* request,
           int requestSize, char* answer, int answerSize)
    : m_ctx(ctx),
      m_route(route),
      m_operation(textOf(operation)),
      m_request(request),
      m_requestSize(requestSize),
      m_answer(answer),
      m_answerSize(answerSize) {
    if (m_request != nullptr && m_answer != nullptr) return;
    m_request = m_noRequest;
    m_requestSize = sizeof m_noRequest;
    m_answer = m_noAnswer;
    m_answerSize = sizeof m_noAnswer;
}

void Call::logForced(const char* text) const {
    writeLibraryLog(m_ctx, text, 1);
}

void Call::accept(RequestBuild build) {
    // A request is sendable only when it was formatted whole and its length is within the route's
    // limit; with a limit of 200, a 201-character request is emptied and logged.
    m_sendable = build == RequestBuild::Ready &&
                 std::strlen(m_request) <= static_cast<size_t>(m_route.maxRequestLength);
    if (m_sendable) return;
    // Foreign text goes through refuse so its line names the operation; every other failure logs
    // the length limit instead.
    if (build == RequestBuild::ForeignText) {
        refuse(kForeignTextText);
        return;
    }
    m_request[0] = '\0';
    char line[kLogLineSize];
    std::snprintf(line, sizeof line, "Richiesta oltre %d caratteri: non inviata",
                  m_route.maxRequestLength);
    logForced(line);
}

void Call::refuse(const char* reason) {
    // Clearing m_sendable here also cancels an earlier accept, so a check that fails after compose
    // still stops the send.
    m_sendable = false;
    m_request[0] = '\0';
    char line[kLogLineSize];
    std::snprintf(line, sizeof line, "%s: %s", m_operation, textOf(reason));
    logForced(line);
}

bool Call::acceptsAmount(long long amount, long long largest) {
    // Both bounds are inclusive: with largest 99999, both 0 and 99999 pass, while -1 and 100000
    // are refused.
    if (amount >= 0 && amount <= largest) return true;
    refuse(kBadAmountText);
    return false;
}

bool Call::acceptsTexts(const char* separators, std::initializer_list<const char*> texts) {
    for (const char* text : texts) {
        if (!FieldCheck::isFreeOf(text, separators)) {
            refuse(kSplitTextText);
            return false;
        }
    }
    return true;
}

bool Call::acceptsLength(const char* text, std::size_t longest) {
    // strnlen reads at most longest+1 characters, enough to tell an overlong text: with longest 3,
    // "ABCDE" gives 4 and is refused.
    if (strnlen(textOf(text), longest + 1) <= longest) return true;
    refuse(kTooLongText);
    return false;
}

void Call::compose(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const RequestBuild build =
        formatRequestList(m_request, static_cast<size_t>(m_requestSize), format, args);
    va_end(args);
    accept(build);
}

void Call::discardAnswer(const char* reason) {
    char line[kLogLineSize];
    std::snprintf(line, sizeof line, "Risposta di %zu caratteri %s: scartata",
                  std::strlen(m_answer), reason);
    logForced(line);
    m_answer[0] = '\0';
}

int Call::exchange(const ExchangeTexts& texts, int resultField) {
    // lastField 0 turns off the check for data fields after a result of 0.
    return exchangeFor(texts, resultField, 0);
}

int Call::exchangeAndRead(const ExchangeTexts& texts, std::initializer_list<Output> outputs,
                          int firstField, int resultField) {
    const int count = static_cast<int>(outputs.size());
    // lastField is the field of the last output: with firstField 6 and three outputs it is 8.
    const int result = exchangeFor(texts, resultField, count > 0 ? firstField + count - 1 : 0);
    if (result != kDone) return result;
    const FieldCopy copy =
        copyWholeFields(m_answer, kFieldSeparator, firstField, outputs.begin(), outputs.size());
    // Any copy outcome other than Found becomes kFieldMissing.
    return copy == FieldCopy::Found ? kDone : kFieldMissing;
}

int Call::exchangeFor(const ExchangeTexts& texts, int resultField, int lastField) {
    // An unsendable request never reaches the route and counts as a failed exchange, so it ends in
    // kExchangeFailed.
    const ExchangeEnd end =
        m_sendable ? m_route.exchange(m_request, m_answer, m_answerSize) : ExchangeEnd::Failed;
    // A cut answer returns before any log line is written or any result is read.
    if (end == ExchangeEnd::AnswerCut) return kFieldMissing;
    // Fields are counted only for a finished exchange; for a finished one, kUnsoundAnswer means
    // answerFields rejected the answer, so it is emptied.
    const int fields = end == ExchangeEnd::Done ? answerFields(m_answer) : kUnsoundAnswer;
    if (end == ExchangeEnd::Done && fields == kUnsoundAnswer) {
        discardAnswer("senza checksum valido");
        return kFieldMissing;
    }
    if (end != ExchangeEnd::Done) {
        if (texts.failed != nullptr) writeLibraryLog(m_ctx, texts.failed, 0);
        return kExchangeFailed;
    }
    if (texts.reportsSent) writeLibraryLog(m_ctx, kSentText, 0);
    if (texts.logsAnswer) {
        writeLibraryLog(m_ctx, "ricevuto", 0);
        writeLibraryLog(m_ctx, m_answer, 0);
    }
    // An answer without its result field reports no success: the server's bare refusal reads
    // as that refusal, anything else as a missing field.
    int result;
    if (fields < resultField || !hasField(resultField)) {
        const bool bareRefusal = std::strcmp(m_answer, ERR_MSG_ERRATO) == 0;
        std::snprintf(m_result, sizeof m_result, "%s", bareRefusal ? ERR_MSG_ERRATO : "");
        result = bareRefusal ? std::atoi(ERR_MSG_ERRATO) : kFieldMissing;
    } else {
        // The field is known to be present here; an empty or non-numeric field reads through atoi
        // as 0, which is kDone.
        field(resultField, m_result, kResultSize);
        result = std::atoi(m_result);
    }
    // Error lines are written only for a non-zero result, and only when the operation asks for
    // them.
    if (result != kDone && texts.reportsError) {
        writeLibraryLog(m_ctx, kResultErrorText, 0);
        writeLibraryLog(m_ctx, m_result, 0);
    }
    // A cut after a field short of the ones read, whose last two characters happened to be the
    // checksum of the rest, must not read as a whole answer without its data.
    if (result == kDone && fields < lastField) {
        discardAnswer("senza i campi della risposta");
        return kFieldMissing;
    }
    return result;
}

bool Call::field(int n, char* out, int size) const {
    if (out == nullptr) return false;
    // Fields beyond the profile's field window read as missing.
    return getField(n, m_answer, out, size, kFieldSeparator, m_ctx.profile.fieldWindow);
}

bool Call::hasField(int n) const {
    // The one-byte scratch only receives what getField writes; hasField uses just the return
    // value.
    char scratch[1];
    return field(n, scratch, sizeof scratch);
}

}  // namespace client
