// The reading of an SSA host's answer, shared by the notification client and the terminal
// driver's own link: the outcome, the check digits and the card-range keyword with its payload
// (a company code, or a new card-range file that is applied only when it was read whole under
// matching check digits). Each caller gives its field window, its file and status actions and
// its own log lines.
#pragma once

#include <cstddef>
#include <functional>

namespace SsaAnswerReading {

constexpr std::size_t OUTCOME_SIZE = 3;   // field 4: "OK" or "KO" and a NUL
constexpr std::size_t KEYWORD_SIZE = 25;  // field 7: at most 24 characters
constexpr std::size_t CODE_SIZE = 3;      // field 8 after "RANGHI_CODE": a company code
constexpr std::size_t FILE_SIZE = 512;    // field 8 after "RANGHI_FILE": at most 511 characters

// What the reading tells the caller's log.
enum class Note {
    CheckMismatch,    // the received check digits differ from the computed value
    FileTooLong,      // a card-range file longer than FILE_SIZE - 1 characters: not saved
    FileNotVerified,  // a card-range file under check digits that differ: not saved
    Approved,         // outcome "OK"
    Refused,          // outcome "KO"
};

struct Handling {
    int fieldWindow;                          // characters of the clear answer searched for fields
    std::function<int(char* text)> saveFile;  // replaces Ranghi.ini with text; 1 when done
    std::function<void()> sendStatus;         // tells the host a file was saved
    // receivedDigits and computed are those of the check; the other notes leave them empty / 0.
    std::function<void(Note note, const char* receivedDigits, int computed)> note;
};

// Reads the clear answer text (terminated; its fields are searched within the caller's window)
// and the raw answer (frameLen bytes, its last two the check digits). Field 7 "RANGHI_CODE": field
// 8 (at most 2 characters) into ranges. "RANGHI_FILE": field 8 (at most 511 characters) into
// ranges, and when it is not empty, was read whole and the check digits match, saveFile and, when
// that succeeds, sendStatus. Then "OK" or "KO" of field 4 (its first 2 characters) is appended to
// outcome when it fits. 1 for "OK", else 0. ranges (rangesCapacity bytes) and outcome
// (outcomeCapacity bytes) are never written past; a payload is cut to fit ranges.
int read(const char* text, const char* frame, int frameLen, char* outcome,
         std::size_t outcomeCapacity, char* ranges, std::size_t rangesCapacity,
         const Handling& handling);

}  // namespace SsaAnswerReading
