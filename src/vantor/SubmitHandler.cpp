// Steps shared by every submit handler: fields and ticket, state test, answer, hand-off.
#include "vantor/SubmitHandler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/Checksum.h"
#include "base/FieldCsv.h"
#include "vantor/HandOff.h"
#include "log/LibLogger.h"
#include "log/LogFormat.h"
#include "pacc/SocketTCP.h"
#include "vantor/VantorConstants.h"
#include "vantor/fz_libthread.h"

namespace Submit {

namespace {

// Written first in every line logLine produces, ahead of the plan's tag.
constexpr char UNIT_TAG[] = "[fz_libthread]";
constexpr char EMPTY[] = "";
// Ticket that Shape::FixedTicket answers carry in place of the current one.
constexpr char FIXED_TICKET[] = "0000";
constexpr int FIELD_BUFFER_SIZE = 512;  // the longest field a handler keeps is 511 characters
constexpr std::size_t ANSWER_SIZE = 128;
// Room formatAnswer gives CalcolaCK for the checksum text appended to the answer.
constexpr int CHECKSUM_SIZE = 3;

// Busy means CONN_HOST (102) or TRAN_IN_CORSO (103); getStatoCassa also reports 102 while a
// handed-over request is still pending.
bool workerBusy(int stato) {
    return stato == CONN_HOST || stato == TRAN_IN_CORSO;
}

// "<tags><body>", the tags once or twice, and the closing line feed where the style has one.
void logLine(const Plan& plan, Line style, const std::string& body) {
    // A style with tags 0 writes nothing; tags 4 writes the tag pair twice and any other value
    // once, e.g. tag "X", body "b", eol set gives "[fz_libthread] X b\n".
    if (style.tags == 0) return;
    std::string text;
    const std::string pair = std::string(UNIT_TAG) + " " + plan.tag + " ";
    text += pair;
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

// Reads the handler's fields (field 4 into TICKET where marked) in the order of the plan.
std::vector<std::string> readFields(const Plan& plan, const char* request) {
    std::vector<std::string> values;
    values.reserve(plan.fields.size());
    for (const Field& f : plan.fields) {
        char buf[FIELD_BUFFER_SIZE] = {0};
        // Buffer length handed to getFieldCSV is keep + 1, capped at 512: keep 10 gives 11, keep
        // 600 gives 512.
        const int size = f.keep + 1 < FIELD_BUFFER_SIZE ? f.keep + 1 : FIELD_BUFFER_SIZE;
        getFieldCSV(f.pos, request, buf, size);
        // A field marked as ticket is passed to setTicket before its value is stored.
        if (f.ticket) setTicket(buf);
        // values stays parallel to plan.fields, which logFields and valueAt rely on by index.
        values.emplace_back(buf);
    }
    return values;
}

void logFields(const Plan& plan, const std::vector<std::string>& values) {
    // The one-line form logs the first three values only; a value the plan does not read shows as
    // empty.
    if (plan.fieldsOneLine) {
        const auto at = [&](std::size_t i) {
            return i < values.size() ? values[i] : std::string();
        };
        logLine(plan, plan.fieldLines,
                "TransactionCode=" + at(0) + ". rfu1" + at(1) + ". rfu2=" + at(2) + ".");
        return;
    }
    for (std::size_t i = 0; i < plan.fields.size(); ++i) {
        const Field& f = plan.fields[i];
        // Fields without a label are read but not logged.
        if (f.label == nullptr) continue;
        // Numeric fields are logged as the number logNumber reads, so "007" shows as 7 and "abc"
        // as 0.
        const std::string value = f.number ? std::to_string(logNumber(values[i])) : values[i];
        logLine(plan, plan.fieldLines, std::string(f.label) + "=" + value);
    }
}

// Value of the first field read from position pos; empty when the handler reads none there.
std::string valueAt(const Plan& plan, const std::vector<std::string>& values, int pos) {
    for (std::size_t i = 0; i < plan.fields.size(); ++i) {
        // Ticket fields are skipped, so with OwnId the answer carries the plain field 4 read, not
        // the one read into the ticket.
        if (plan.fields[i].pos == pos && !plan.fields[i].ticket) return values[i];
    }
    return std::string();
}

std::string currentTicket() {
    char ticket[TICKET_SIZE] = {0};
    getTicket(ticket);
    return ticket;
}

std::string answerTicket(const Plan& plan, const std::vector<std::string>& values, bool accepted) {
    // Empty sends no ticket; OwnId sends the request's own field 4 when accepted and the current
    // ticket when refused; Current sends the current ticket.
    switch (plan.ticket) {
        case AnswerTicket::Empty:
            return std::string();
        case AnswerTicket::OwnId:
            return accepted ? valueAt(plan, values, 4) : currentTicket();
        case AnswerTicket::Current:
            break;
    }
    return currentTicket();
}

void send(PACC::Socket::TCP* conn, const std::string& answer) {
    conn->sendMessage(answer.data(), static_cast<unsigned>(answer.size()));
}

void logAnswer(const Plan& plan, const std::string& answer) {
    // InvioBoth logs the same text as Invio; the two differ only in that refuse logs InvioBoth
    // too.
    switch (plan.answerKind) {
        case AnswerLine::Invio:
        case AnswerLine::InvioBoth:
            logLine(plan, plan.answer, "Invio alla cassa: " + answer);
            break;
        case AnswerLine::InvioLower:
            logLine(plan, plan.answer, "invio alla cassa: " + answer);
            break;
        case AnswerLine::SMsgOut:
            logLine(plan, plan.answer, "sMsgOUT=" + answer);
            break;
        case AnswerLine::None:
            break;
    }
}

std::string answerFor(const Plan& plan, const std::vector<std::string>& values, const char* code,
                      bool accepted) {
    // Field 2 is echoed only for plans that ask for it, and formatAnswer places it only in the
    // Register shape.
    const std::string field2 = plan.field2 ? valueAt(plan, values, 2) : std::string();
    const std::string ticket = answerTicket(plan, values, accepted);
    // Result is "0" for an accepted request and "1008" for one refused because the worker is busy.
    return formatAnswer(plan.shape, field2.c_str(), code, ticket.c_str(),
                        accepted ? NO_ERROR : ERR_STATO_INCONGRUENTE);
}

int refuse(const Plan& plan, PACC::Socket::TCP* conn, const std::vector<std::string>& values,
           const char* code, int stato) {
    // refusalInfo plans log the state as an info line in the kTwoLf style, the others as a
    // warning.
    if (plan.refusalInfo) {
        logLine(plan, kTwoLf, Log::format("Stato incongruente %d", stato));
    } else {
        Log::Lib::logWarn(Log::format("Stato incongruente %d", stato));
    }
    const std::string answer = answerFor(plan, values, code, false);
    // On refusal only InvioBoth logs before sending and SMsgOut after; Invio and InvioLower send
    // without a log line.
    if (plan.answerKind == AnswerLine::InvioBoth) logAnswer(plan, answer);
    send(conn, answer);
    if (plan.answerKind == AnswerLine::SMsgOut) logAnswer(plan, answer);
    // 0 tells the caller nothing was handed to the worker.
    return 0;
}

int accept(const Plan& plan, PACC::Socket::TCP* conn, const char* request,
           const std::vector<std::string>& values, const char* code) {
    const std::string answer = answerFor(plan, values, code, true);
    // The answer reaches the register before the hand-off; SMsgOut plans log it only after it is
    // sent.
    if (plan.answerKind != AnswerLine::SMsgOut) logAnswer(plan, answer);
    send(conn, answer);
    if (plan.answerKind == AnswerLine::SMsgOut) logAnswer(plan, answer);

    // handOffRequest returns false while a request is still pending; the answer has been sent by
    // then either way.
    if (!handOffRequest(request, std::strlen(request))) {
        // Cannot happen while the listener is the only thread that hands requests over.
        Log::Lib::logError(
            Log::format("%s %s richiesta non consegnata al worker", UNIT_TAG, plan.tag));
        return 0;
    }
    if (plan.handOffIntro != nullptr) {
        // Plans with an intro log it followed by the whole raw request.
        logLine(plan, kTwo, std::string(plan.handOffIntro) + request);
    }
    logLine(plan, plan.handOff, plan.handOffText);
    // 1 means the request now waits for the worker.
    return 1;
}

}  // namespace

std::string formatAnswer(Shape shape, const char* field2, const char* code, const char* ticket,
                         const char* result) {
    // The answer text before its checksum holds at most 127 characters.
    char text[ANSWER_SIZE] = {0};
    int n = 0;
    switch (shape) {
        case Shape::Register:
            n = std::snprintf(text, sizeof text, "ECR;%s;%s;%s;%s;", field2, code, ticket, result);
            break;
        case Shape::Eur:
            n = std::snprintf(text, sizeof text, "ECR;EUR;%s;%s;%s;", code, ticket, result);
            break;
        case Shape::FixedTicket:
            n = std::snprintf(text, sizeof text, "ECR;EUR;%s;%s;%s;", code, FIXED_TICKET, result);
            break;
    }
    // snprintf returns the untruncated length, or a negative value on error; n is clipped to what
    // text holds so the checksum and the returned string cover the same bytes.
    if (n < 0) n = 0;
    if (static_cast<std::size_t>(n) >= sizeof text) n = static_cast<int>(sizeof text) - 1;
    char ck[CHECKSUM_SIZE] = {0};
    CalcolaCK(text, n, ck);
    // E.g. Register with field2 "A", code "00", ticket "12", result "0" gives "ECR;A;00;12;0;"
    // followed by its checksum.
    return std::string(text, static_cast<std::size_t>(n)) + ck;
}

int run(const Plan& plan, PACC::Socket::TCP* conn, const char* request, const char* code) {
    // The plan's own code wins over the caller's; when neither is given the code is empty.
    const char* opCode = plan.code != nullptr ? plan.code : (code != nullptr ? code : EMPTY);
    // A null request is handled as an empty one, so every field reads empty.
    if (request == nullptr) request = EMPTY;

    logLine(plan, plan.entry, std::string("sMsgIN=") + request);
    const std::vector<std::string> values = readFields(plan, request);
    logFields(plan, values);

    // State is read only after the fields are logged; a request handed over and not yet released
    // reads as CONN_HOST and is refused.
    const int stato = getStatoCassa();
    if (workerBusy(stato)) return refuse(plan, conn, values, opCode, stato);
    return accept(plan, conn, request, values, opCode);
}

}  // namespace Submit
