// Steps shared by the submit handlers of a cash-register listener: read the fields for the
// log (and the ticket), refuse as the program's rule says, answer "0" at once and hand the
// whole request to the worker. Each handler is one Submit::Plan, run over its program's Desk.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace PACC {
namespace Socket {
class TCP;
}
}  // namespace PACC

namespace Front {
class GuardedText;
}  // namespace Front

namespace Front::Submit {

// One request field that a handler reads.
struct Field {
    int pos;            // position in the request, from 1
    const char* label;  // log label; null: read but not logged
    int keep;           // characters that remain of the field
    bool ticket;        // field 4 read into the running ticket (logged as "TICKET")
    bool number;        // logged as a decimal number ("%d")
};

// Field 4 read into the running ticket.
constexpr Field kTicket{4, "TICKET", 10, true, false};

// Layout of the answer: fields each followed by ';', then the checksum.
enum class Shape {
    Register,     // ECR;<field 2>;<code>;<ticket>;<result>;
    Eur,          // ECR;EUR;<code>;<ticket>;<result>;
    FixedTicket,  // ECR;EUR;<code>;0000;<result>;
};

// Which ticket the answer carries.
enum class AnswerTicket {
    Current,  // the running ticket, as the handler's own fields left it
    Empty,    // no ticket
    OwnId,    // accepted: the handler's own field 4 (an operation id); refused: the running one
};

// The answer's log line.
enum class AnswerLine {
    Invio,       // "Invio alla cassa: ", acceptance only, before sending
    InvioLower,  // "invio alla cassa: ", acceptance only, before sending
    InvioBoth,   // "Invio alla cassa: ", before sending either answer
    SMsgOut,     // "sMsgOUT=", after sending either answer
    None,
};

// How a log line is written: with no tags (absent), the two tags once or twice, and whether a
// line feed closes it.
struct Line {
    int tags;  // 0: no such line; 2: "<unit tag> <handler tag> "; 4: the pair twice
    bool eol;
};

constexpr Line kNoLine{0, false};
constexpr Line kTwo{2, false};
constexpr Line kTwoLf{2, true};
constexpr Line kFour{4, false};

// One submit handler.
struct Plan {
    const char* tag;   // the handler's tag, "[lib_Name]"
    const char* code;  // operation code of the answer; null: the code the dispatch passes
    Shape shape = Shape::Eur;
    bool field2 = false;  // register shape: field 2 as read (false: empty)
    AnswerTicket ticket = AnswerTicket::Current;
    std::vector<Field> fields;
    bool fieldsOneLine = false;  // the plan's first three fields logged in one line
    Line entry = kTwoLf;         // "sMsgIN=<request>"
    Line fieldLines = kTwoLf;    // "<label>=<value>"
    AnswerLine answerKind = AnswerLine::Invio;
    Line answer = kTwoLf;
    bool refusalInfo = false;            // the refusal logged at INFO with the tags
    const char* handOffIntro = nullptr;  // a first hand-off line, "<intro><request>"
    std::string handOffText;             // the hand-off line after the tags
    Line handOff = kTwoLf;
};

// What a program gives the steps of its submit handlers.
struct Desk {
    const char* unitTag;  // the first tag of every handler line, "[fz_libthread]"
    int fieldWindow;      // search window of the program's field reader (FieldCsv)
    GuardedText* ticket;  // the running ticket (TICKET)
    // The result that refuses the plan's request ("1008", ...), or null to accept it. *state:
    // the state the rule judged, for the line "Stato incongruente %d".
    const char* (*refusal)(const Plan& plan, const char* request, int* state);
    // Hands len bytes of the accepted request to the worker; false when it cannot.
    bool (*handOff)(const char* request, std::size_t len);
};

// Runs the steps of a submit handler over conn and the request text (checksum included).
// code: the request's operation code, for handlers whose Plan has none. Returns 1 when the
// request was handed to the worker, 0 when it was refused. A failed send raises the socket's
// exception before anything is handed over.
int run(const Desk& desk, const Plan& plan, PACC::Socket::TCP* conn, const char* request,
        const char* code = nullptr);

// The answer text (checksum included) of a handler for the given result, as run() sends it.
// ticket: the ticket the answer carries; field2: the register shape's second field.
std::string formatAnswer(Shape shape, const char* field2, const char* code, const char* ticket,
                         const char* result);

}  // namespace Front::Submit
