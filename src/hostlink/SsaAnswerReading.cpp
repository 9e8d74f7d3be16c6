// The reading of an SSA host's answer: outcome, check digits and card-range payload.
#include "hostlink/SsaAnswerReading.h"

#include <cstdlib>
#include <cstring>

#include "base/BoundedCopy.h"
#include "base/Checksum.h"
#include "base/FieldCsv.h"

namespace SsaAnswerReading {

namespace {

constexpr int FIELD_OUTCOME = 4;
constexpr int FIELD_KEYWORD = 7;
constexpr int FIELD_PAYLOAD = 8;
constexpr int CHECK_DIGITS = 2;

constexpr char KEYWORD_CODE[] = "RANGHI_CODE";
constexpr char KEYWORD_FILE[] = "RANGHI_FILE";
constexpr char OUTCOME_OK[] = "OK";
constexpr char OUTCOME_KO[] = "KO";

// Field n of the clear answer into dst (size bytes); true when it was read whole.
bool field(int n, const char* text, int bound, char* dst, std::size_t size) {
    // The return value is the only sign of truncation: a field longer than size - 1 is cut and
    // reported false.
    return FieldCsv::extract(n, text, dst, static_cast<int>(size), FieldCsv::kSeparator,
                             FieldCsv::serverRules(bound));
}

// True when the check digits of the raw answer match; a mismatch is noted.
bool checkDigitsMatch(const char* frame, int frameLen, const Handling& handling) {
    // A missing or too-short frame counts as a mismatch but raises no note, so a card-range file
    // is never applied without a frame.
    if (frame == nullptr || frameLen < CHECK_DIGITS) return false;
    // The last two bytes are the digits, and the value is computed over the rest: for frameLen 30,
    // bytes 28 and 29 are checked against the sum of bytes 0 to 27.
    const char received[CHECK_DIGITS + 1] = {frame[frameLen - 2], frame[frameLen - 1], '\0'};
    const int computed = CalcolaMac(frameLen - CHECK_DIGITS, frame);
    if (std::atoi(received) == computed) return true;
    handling.note(Note::CheckMismatch, received, computed);
    return false;
}

void copyOut(char* dst, std::size_t capacity, const char* text) {
    if (dst != nullptr) copyText(dst, capacity, text);
}

// A card-range file is applied only whole and under matching check digits.
void applyFile(char* file, bool whole, bool checkOk, const Handling& handling) {
    // An empty payload is skipped silently, with no note and no save.
    if (file[0] == '\0') return;
    if (!whole) {
        handling.note(Note::FileTooLong, "", 0);
    } else if (!checkOk) {
        handling.note(Note::FileNotVerified, "", 0);
    } else if (handling.saveFile(file) == 1) {
        handling.sendStatus();
    }
}

void appendOutcome(char* outcome, std::size_t capacity, const char* word) {
    if (outcome == nullptr || capacity == 0) return;
    // strnlen keeps the length within capacity; for example, an empty outcome of 3 bytes takes
    // "OK" (0 + 2 < 3), but one already holding "OK" does not (2 + 2 ≥ 3).
    const std::size_t used = strnlen(outcome, capacity);
    if (used + std::strlen(word) < capacity) std::strcat(outcome, word);
}

}  // namespace

int read(const char* text, const char* frame, int frameLen, char* outcome,
         std::size_t outcomeCapacity, char* ranges, std::size_t rangesCapacity,
         const Handling& handling) {
    // A null text returns 0 with nothing written and no note raised.
    if (text == nullptr) return 0;
    const int bound = handling.fieldWindow;
    char result[OUTCOME_SIZE];
    char keyword[KEYWORD_SIZE];
    field(FIELD_OUTCOME, text, bound, result, sizeof result);
    field(FIELD_KEYWORD, text, bound, keyword, sizeof keyword);
    // The check runs before the keyword is examined, so a mismatch is noted for any answer, not
    // only one that carries a file.
    const bool checkOk = checkDigitsMatch(frame, frameLen, handling);

    if (std::strcmp(keyword, KEYWORD_CODE) == 0) {
        char code[CODE_SIZE];
        field(FIELD_PAYLOAD, text, bound, code, sizeof code);
        // A company code is copied out whatever the check digits say; only a file's application
        // depends on them.
        copyOut(ranges, rangesCapacity, code);
    } else if (std::strcmp(keyword, KEYWORD_FILE) == 0) {
        char file[FILE_SIZE];
        const bool whole = field(FIELD_PAYLOAD, text, bound, file, sizeof file);
        // The payload reaches ranges even when it is cut or unverified; applyFile alone decides
        // whether it is saved.
        copyOut(ranges, rangesCapacity, file);
        applyFile(file, whole, checkOk, handling);
    }

    // Only "OK" returns 1; "KO" and any other outcome return 0, and only "KO" is appended to
    // outcome.
    if (std::strcmp(result, OUTCOME_OK) == 0) {
        handling.note(Note::Approved, "", 0);
        appendOutcome(outcome, outcomeCapacity, OUTCOME_OK);
        return 1;
    }
    if (std::strcmp(result, OUTCOME_KO) == 0) {
        handling.note(Note::Refused, "", 0);
        appendOutcome(outcome, outcomeCapacity, OUTCOME_KO);
    }
    return 0;
}

}  // namespace SsaAnswerReading
