// Steps shared by the submit handlers: fields and ticket, refusal rule, answer, hand-off.
#include "front/SubmitPlan.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/FieldCsv.h"
#include "front/CashAnswer.h"
#include "front/GuardedState.h"
#include "log/LibLogger.h"
#include "log/LogFormat.h"
#include "pacc/SocketTCP.h"

namespace Front::Submit {

namespace {

// Stands in for a null request or a missing code, so the steps always read and log a string.
constexpr char EMPTY[] = "";
constexpr char FIXED_TICKET[] = "0000";
constexpr int FIELD_BUFFER_SIZE = 512;  // the longest field a handler keeps is 511 characters
// Bound given to snprintf: the answer's text before its checksum keeps at most 127 characters.
constexpr std::size_t ANSWER_SIZE = 128;

// "<tags><body>", the tags once or twice, and the closing line feed where the style has one.
void logLine(const Desk& desk, const Plan& plan, Line style, const std::string& body) {
    // A style with no tags means the plan has no such line, so nothing is logged.
    if (style.tags == 0) return;
    std::string text;
    const std::string pair = std::string(desk.unitTag) + " " + plan.tag + " ";
    text += pair;
    // With four tags the pair is written twice, as "<unit> <handler> <unit> <handler> <body>".
    if (style.tags == 4) text += pair;
    text += body;
    if (style.eol) text += "\n";
    Log::Lib::logInfo(text);
}

// Decimal value as the log shows it: leading blanks and a sign, then digits up to the first
// other character; no digit gives 0.
int logNumber(const std::string& text) {
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

// Reads the handler's fields (field 4 into the running ticket where marked) in the order of
// the plan.
std::vector<std::string> readFields(const Desk& desk, const Plan& plan, const char* request) {
    const FieldCsv::Rules rules = FieldCsv::serverRules(desk.fieldWindow);
    std::vector<std::string> values;
    values.reserve(plan.fields.size());
    for (const Field& f : plan.fields) {
        // Zeroed so the buffer always starts as an empty, terminated string.
        char buf[FIELD_BUFFER_SIZE] = {0};
        // Room for keep characters and the terminator: keep 10 gives 11; a keep of 511 or more is
        // capped at the 512-byte buffer.
        const int size = f.keep + 1 < FIELD_BUFFER_SIZE ? f.keep + 1 : FIELD_BUFFER_SIZE;
        FieldCsv::extract(f.pos, request, buf, size, FieldCsv::kSeparator, rules);
        // The running ticket is set while reading, before the refusal rule runs, so an answer
        // carrying the Current ticket shows this request's field 4.
        if (f.ticket) desk.ticket->set(buf);
        values.emplace_back(buf);
    }
    return values;
}

void logFields(const Desk& desk, const Plan& plan, const std::vector<std::string>& values) {
    if (plan.fieldsOneLine) {
        // Fields the plan does not read log as empty, so a plan with fewer than three fields still
        // writes the whole line.
        const auto at = [&](std::size_t i) {
            return i < values.size() ? values[i] : std::string();
        };
        logLine(desk, plan, plan.fieldLines,
                "TransactionCode=" + at(0) + ". rfu1" + at(1) + ". rfu2=" + at(2) + ".");
        return;
    }
    for (std::size_t i = 0; i < plan.fields.size(); ++i) {
        const Field& f = plan.fields[i];
        // Fields without a label are still read (for the answer or the ticket) but not logged.
        if (f.label == nullptr) continue;
        const std::string value = f.number ? std::to_string(logNumber(values[i])) : values[i];
        logLine(desk, plan, plan.fieldLines, std::string(f.label) + "=" + value);
    }
}

// Value of the first field read from position pos; empty when the handler reads none there.
std::string valueAt(const Plan& plan, const std::vector<std::string>& values, int pos) {
    for (std::size_t i = 0; i < plan.fields.size(); ++i) {
        // Ticket fields are skipped, so for position 4 this returns the handler's own read of
        // field 4, not the running ticket.
        if (plan.fields[i].pos == pos && !plan.fields[i].ticket) return values[i];
    }
    return std::string();
}

std::string currentTicket(const Desk& desk) {
    // The running ticket is copied into a bounded buffer, so it is cut to 511 characters.
    char ticket[FIELD_BUFFER_SIZE];
    desk.ticket->get(ticket, sizeof ticket);
    return ticket;
}

std::string answerTicket(const Desk& desk, const Plan& plan, const std::vector<std::string>& values,
                         bool accepted) {
    switch (plan.ticket) {
        case AnswerTicket::Empty:
            return std::string();
        case AnswerTicket::OwnId:
            // An accepted request answers with its own field 4; a refused one falls back to the
            // running ticket.
            return accepted ? valueAt(plan, values, 4) : currentTicket(desk);
        case AnswerTicket::Current:
            break;
    }
    return currentTicket(desk);
}

void send(PACC::Socket::TCP* conn, const std::string& answer) {
    // A failed send raises the socket's exception out of run(), so nothing after it (hand-off, log
    // lines) happens.
    conn->sendMessage(answer.data(), static_cast<unsigned>(answer.size()));
}

void logAnswer(const Desk& desk, const Plan& plan, const std::string& answer) {
    switch (plan.answerKind) {
        case AnswerLine::Invio:
        case AnswerLine::InvioBoth:
            logLine(desk, plan, plan.answer, "Invio alla cassa: " + answer);
            break;
        case AnswerLine::InvioLower:
            logLine(desk, plan, plan.answer, "invio alla cassa: " + answer);
            break;
        case AnswerLine::SMsgOut:
            logLine(desk, plan, plan.answer, "sMsgOUT=" + answer);
            break;
        case AnswerLine::None:
            break;
    }
}

// The plan's answer: "0" without a refusal, else the refusal's result; its ticket and field 2
// as the plan takes them.
std::string answerFor(const Desk& desk, const Plan& plan, const std::vector<std::string>& values,
                      const char* code, const char* refusal) {
    const bool accepted = refusal == nullptr;
    // Without field2 the register shape answers with an empty second field, as "ECR;;<code>;...".
    const std::string field2 = plan.field2 ? valueAt(plan, values, 2) : std::string();
    const std::string ticket = answerTicket(desk, plan, values, accepted);
    return formatAnswer(plan.shape, field2.c_str(), code, ticket.c_str(),
                        accepted ? kAccepted : refusal);
}

int refuse(const Desk& desk, const Plan& plan, PACC::Socket::TCP* conn,
           const std::vector<std::string>& values, const char* code, const char* refusal,
           int stato) {
    // The refusal goes to INFO with the handler's tags when the plan asks; otherwise it is a
    // warning without tags.
    if (plan.refusalInfo) {
        logLine(desk, plan, kTwoLf, Log::format("Stato incongruente %d", stato));
    } else {
        Log::Lib::logWarn(Log::format("Stato incongruente %d", stato));
    }
    const std::string answer = answerFor(desk, plan, values, code, refusal);
    // Only InvioBoth logs a refusal before sending and only SMsgOut after; Invio and InvioLower
    // log acceptances alone.
    if (plan.answerKind == AnswerLine::InvioBoth) logAnswer(desk, plan, answer);
    send(conn, answer);
    if (plan.answerKind == AnswerLine::SMsgOut) logAnswer(desk, plan, answer);
    return 0;
}

int accept(const Desk& desk, const Plan& plan, PACC::Socket::TCP* conn, const char* request,
           const std::vector<std::string>& values, const char* code) {
    const std::string answer = answerFor(desk, plan, values, code, nullptr);
    // Every kind but SMsgOut logs before sending; None writes nothing.
    if (plan.answerKind != AnswerLine::SMsgOut) logAnswer(desk, plan, answer);
    send(conn, answer);
    if (plan.answerKind == AnswerLine::SMsgOut) logAnswer(desk, plan, answer);

    // The hand-off comes only after the "0" answer has gone, so a failed hand-off leaves the
    // client accepted while run() returns 0.
    if (!desk.handOff(request, std::strlen(request))) {
        // Cannot happen while the listener is the only thread that hands requests over.
        Log::Lib::logError(
            Log::format("%s %s richiesta non consegnata al worker", desk.unitTag, plan.tag));
        return 0;
    }
    // The hand-off lines are written only once the worker has the request.
    if (plan.handOffIntro != nullptr) {
        logLine(desk, plan, kTwo, std::string(plan.handOffIntro) + request);
    }
    logLine(desk, plan, plan.handOff, plan.handOffText);
    return 1;
}

}  // namespace

std::string formatAnswer(Shape shape, const char* field2, const char* code, const char* ticket,
                         const char* result) {
    // The text is cut to ANSWER_SIZE - 1 characters; the checksum always has its room.
    char text[ANSWER_SIZE + kChecksumLength] = {0};
    int n = 0;
    switch (shape) {
        case Shape::Register:
            n = std::snprintf(text, ANSWER_SIZE, "ECR;%s;%s;%s;%s;", field2, code, ticket, result);
            break;
        case Shape::Eur:
            n = std::snprintf(text, ANSWER_SIZE, "ECR;EUR;%s;%s;%s;", code, ticket, result);
            break;
        case Shape::FixedTicket:
            n = std::snprintf(text, ANSWER_SIZE, "ECR;EUR;%s;%s;%s;", code, FIXED_TICKET, result);
            break;
    }
    // A negative snprintf result (an encoding error) leaves the text empty before the checksum.
    if (n < 0) n = 0;
    // snprintf returns the length it would have written: a 150-character answer gives 150, clamped
    // here to the 127 characters actually in the buffer.
    if (static_cast<std::size_t>(n) >= ANSWER_SIZE) n = static_cast<int>(ANSWER_SIZE) - 1;
    // The checksum is appended after the n characters, in the kChecksumLength bytes beyond
    // ANSWER_SIZE.
    const std::size_t len = closeWithChecksum(text, static_cast<std::size_t>(n), sizeof text);
    return std::string(text, len);
}

int run(const Desk& desk, const Plan& plan, PACC::Socket::TCP* conn, const char* request,
        const char* code) {
    // The plan's own code takes precedence over the dispatched one; with neither, the answer
    // carries an empty code.
    const char* opCode = plan.code != nullptr ? plan.code : (code != nullptr ? code : EMPTY);
    if (request == nullptr) request = EMPTY;

    logLine(desk, plan, plan.entry, std::string("sMsgIN=") + request);
    // Fields are read and logged before the refusal rule, so the log shows them even for refused
    // requests.
    const std::vector<std::string> values = readFields(desk, plan, request);
    logFields(desk, plan, values);

    int stato = 0;
    // The rule fills stato with the state it judged; it stays 0 when the rule leaves it alone.
    const char* refusal = desk.refusal(plan, request, &stato);
    if (refusal != nullptr) return refuse(desk, plan, conn, values, opCode, refusal, stato);
    return accept(desk, plan, conn, request, values, opCode);
}

}  // namespace Front::Submit
