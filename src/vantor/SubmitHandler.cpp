// Steps shared by every submit handler: fields and ticket, state test, answer, hand-off.
#include "SubmitHandler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Checksum.h"
#include "FieldCsv.h"
#include "HandOff.h"
#include "LibLogger.h"
#include "LogFormat.h"
#include "SocketTCP.h"
#include "VantorConstants.h"
#include "fz_libthread.h"

namespace Submit {

namespace {

constexpr char UNIT_TAG[] = "[fz_libthread]";
constexpr char EMPTY[] = "";
constexpr char FIXED_TICKET[] = "0000";
constexpr int FIELD_BUFFER_SIZE = 512;  // the longest field a handler keeps is 511 characters
constexpr std::size_t ANSWER_SIZE = 128;
constexpr int CHECKSUM_SIZE = 3;

bool workerBusy(int stato) {
    return stato == CONN_HOST || stato == TRAN_IN_CORSO;
}

// "<tags><body>", the tags once or twice, and the closing line feed where the style has one.
void logLine(const Spec& spec, Line style, const std::string& body) {
    if (style.tags == 0) return;
    std::string text;
    const std::string pair = std::string(UNIT_TAG) + " " + spec.tag + " ";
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

// Reads the handler's fields (field 4 into TICKET where marked) in the order of the spec.
std::vector<std::string> readFields(const Spec& spec, const char* request) {
    std::vector<std::string> values;
    values.reserve(spec.fields.size());
    for (const Field& f : spec.fields) {
        char buf[FIELD_BUFFER_SIZE] = {0};
        const int size = f.keep + 1 < FIELD_BUFFER_SIZE ? f.keep + 1 : FIELD_BUFFER_SIZE;
        getFieldCSV(f.pos, request, buf, size);
        if (f.ticket) setTicket(buf);
        values.emplace_back(buf);
    }
    return values;
}

void logFields(const Spec& spec, const std::vector<std::string>& values) {
    if (spec.fieldsOneLine) {
        const auto at = [&](std::size_t i) {
            return i < values.size() ? values[i] : std::string();
        };
        logLine(spec, spec.fieldLines,
                "TransactionCode=" + at(0) + ". rfu1" + at(1) + ". rfu2=" + at(2) + ".");
        return;
    }
    for (std::size_t i = 0; i < spec.fields.size(); ++i) {
        const Field& f = spec.fields[i];
        if (f.label == nullptr) continue;
        const std::string value = f.number ? std::to_string(logNumber(values[i])) : values[i];
        logLine(spec, spec.fieldLines, std::string(f.label) + "=" + value);
    }
}

// Value of the first field read from position pos; empty when the handler reads none there.
std::string valueAt(const Spec& spec, const std::vector<std::string>& values, int pos) {
    for (std::size_t i = 0; i < spec.fields.size(); ++i) {
        if (spec.fields[i].pos == pos && !spec.fields[i].ticket) return values[i];
    }
    return std::string();
}

std::string currentTicket() {
    char ticket[TICKET_SIZE] = {0};
    getTicket(ticket);
    return ticket;
}

std::string answerTicket(const Spec& spec, const std::vector<std::string>& values, bool accepted) {
    switch (spec.ticket) {
        case AnswerTicket::Empty:
            return std::string();
        case AnswerTicket::OwnId:
            return accepted ? valueAt(spec, values, 4) : currentTicket();
        case AnswerTicket::Current:
            break;
    }
    return currentTicket();
}

void send(PACC::Socket::TCP* conn, const std::string& answer) {
    conn->sendMessage(answer.data(), static_cast<unsigned>(answer.size()));
}

void logAnswer(const Spec& spec, const std::string& answer) {
    switch (spec.answerKind) {
        case AnswerLine::Invio:
        case AnswerLine::InvioBoth:
            logLine(spec, spec.answer, "Invio alla cassa: " + answer);
            break;
        case AnswerLine::InvioLower:
            logLine(spec, spec.answer, "invio alla cassa: " + answer);
            break;
        case AnswerLine::SMsgOut:
            logLine(spec, spec.answer, "sMsgOUT=" + answer);
            break;
        case AnswerLine::None:
            break;
    }
}

std::string answerFor(const Spec& spec, const std::vector<std::string>& values, const char* code,
                      bool accepted) {
    const std::string field2 = spec.field2 ? valueAt(spec, values, 2) : std::string();
    const std::string ticket = answerTicket(spec, values, accepted);
    return formatAnswer(spec.shape, field2.c_str(), code, ticket.c_str(),
                        accepted ? NO_ERROR : ERR_STATO_INCONGRUENTE);
}

int refuse(const Spec& spec, PACC::Socket::TCP* conn, const std::vector<std::string>& values,
           const char* code, int stato) {
    if (spec.refusalInfo) {
        logLine(spec, kTwoLf, Log::format("Stato incongruente %d", stato));
    } else {
        Log::Lib::logWarn(Log::format("Stato incongruente %d", stato));
    }
    const std::string answer = answerFor(spec, values, code, false);
    if (spec.answerKind == AnswerLine::InvioBoth) logAnswer(spec, answer);
    send(conn, answer);
    if (spec.answerKind == AnswerLine::SMsgOut) logAnswer(spec, answer);
    return 0;
}

int accept(const Spec& spec, PACC::Socket::TCP* conn, const char* request,
           const std::vector<std::string>& values, const char* code) {
    const std::string answer = answerFor(spec, values, code, true);
    if (spec.answerKind != AnswerLine::SMsgOut) logAnswer(spec, answer);
    send(conn, answer);
    if (spec.answerKind == AnswerLine::SMsgOut) logAnswer(spec, answer);

    if (!handOffRequest(request, std::strlen(request))) {
        // Cannot happen while the listener is the only thread that hands requests over.
        Log::Lib::logError(
            Log::format("%s %s richiesta non consegnata al worker", UNIT_TAG, spec.tag));
        return 0;
    }
    if (spec.handOffIntro != nullptr) {
        logLine(spec, kTwo, std::string(spec.handOffIntro) + request);
    }
    logLine(spec, spec.handOff, spec.handOffText);
    return 1;
}

}  // namespace

std::string formatAnswer(Shape shape, const char* field2, const char* code, const char* ticket,
                         const char* result) {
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
    if (n < 0) n = 0;
    if (static_cast<std::size_t>(n) >= sizeof text) n = static_cast<int>(sizeof text) - 1;
    char ck[CHECKSUM_SIZE] = {0};
    CalcolaCK(text, n, ck);
    return std::string(text, static_cast<std::size_t>(n)) + ck;
}

int run(const Spec& spec, PACC::Socket::TCP* conn, const char* request, const char* code) {
    const char* opCode = spec.code != nullptr ? spec.code : (code != nullptr ? code : EMPTY);
    if (request == nullptr) request = EMPTY;

    logLine(spec, spec.entry, std::string("sMsgIN=") + request);
    const std::vector<std::string> values = readFields(spec, request);
    logFields(spec, values);

    const int stato = getStatoCassa();
    if (workerBusy(stato)) return refuse(spec, conn, values, opCode, stato);
    return accept(spec, conn, request, values, opCode);
}

}  // namespace Submit
