// The SSA host's answers on the terminal driver's own link: outcome, check digits and card-range
// data (a new Ranghi.ini and its status message), and the terminal id of the upload reports.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/BoundedCopy.h"
#include "base/FieldCsv.h"
#include "base/WorkDir.h"
#include "config/RanghiFile.h"
#include "hostlink/SsaAnswerReading.h"
#include "hostlink/SsaServer.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/setup/KelsidConstants.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/KelsidText.h"
#include "kelsid/setup/TermidImporto.h"
#include "kelsid/setup/TerminalOutcome.h"

namespace {

constexpr const char* TAG_UNIT = Port232::LOG_UNIT;
constexpr char TAG_PARSE[] = "[ParseMsgIn]";
constexpr char TAG_SAVE[] = "[SaveRanghiData]";
constexpr char TAG_EXTRACT[] = "[ExtractTermid]";

constexpr int STATUS_WAIT_SECONDS = 6;  // given to the exchange, not used: nothing is read
// Field index handed to Kelsid::getFieldCSV when the terminal id has to be taken from the upload
// record instead of from the file.
constexpr int RECORD_TERMID_FIELD = 4;
// Kelsid::getFieldCSV only searches this copied head, so a field that begins past it is not seen.
constexpr std::size_t RECORD_HEAD_SIZE = 150;  // the first 149 characters of a record
// One byte of TERMID_SIZE stays free for the NUL that termidFromFile writes at termid[n].
constexpr std::size_t TERMID_CHARS = TERMID_SIZE - 1;

// Turns each note that SsaAnswerReading::read reports into one log line. received and computed are
// only printed for a check-digit mismatch. Approved is logged at info level, the mismatch as an
// error, and every other note as a warning.
void noteAnswer(SsaAnswerReading::Note note, const char* received, int computed) {
    using SsaAnswerReading::Note;
    switch (note) {
        case Note::CheckMismatch:
            Log::Pinpad::logError("ERROR CALCO MAC: Received: %s , Calculated: %d", received,
                                  computed);
            break;
        case Note::FileTooLong:
            Log::Pinpad::logWarn("Card-range file not saved: longer than %zu characters",
                                 SsaAnswerReading::FILE_SIZE - 1);
            break;
        case Note::FileNotVerified:
            Log::Pinpad::logWarn("Card-range file not saved: the check digits do not match");
            break;
        case Note::Approved:
            Log::Pinpad::logInfo("%s %s Notify Operazione Eseguita", TAG_UNIT, TAG_PARSE);
            break;
        case Note::Refused:
            Log::Pinpad::logWarn("Notify Operazione Non Eseguita");
            break;
    }
}

// The first line of _termid.txt in the working directory, cut to 8 characters, into termid
// (TERMID_SIZE bytes); false when the file cannot be opened.
bool termidFromFile(char (&termid)[TERMID_SIZE]) {
    std::FILE* file = std::fopen(WorkDir::file(TERMIDLOGFILE).c_str(), "r");
    if (file == nullptr) return false;
    std::size_t n = 0;
    // Copying stops at TERMID_CHARS characters, at end of file, or at the first '\n' or '\r', so a
    // CRLF line end is not copied. Characters past the limit stay unread.
    for (int c = std::fgetc(file); n < TERMID_CHARS && c != EOF && c != '\n' && c != '\r';
         c = std::fgetc(file)) {
        termid[n++] = static_cast<char>(c);
    }
    // n never exceeds TERMID_CHARS, so the NUL stays inside the array. An empty first line gives
    // an empty id and still returns true.
    termid[n] = '\0';
    std::fclose(file);
    return true;
}

}  // namespace

// clearLen is ignored. The hooks below let SsaAnswerReading::read save a new card-range file, send
// its status record and log its notes, and the result of read is returned unchanged.
int Port232::ParseMsgIn(const char* clear, int /*clearLen*/, const char* raw, int rawLen,
                        char* outcome, std::size_t outcomeCapacity, char* ranges,
                        std::size_t rangesCapacity) {
    SsaAnswerReading::Handling handling;
    handling.fieldWindow = FieldCsv::kWindowKelsid;
    // The lambda captures nothing, so SaveRanghiData is called without a driver object. sendStatus
    // captures this because the status goes out on this driver's host connection.
    handling.saveFile = [](char* file) { return SaveRanghiData(file); };
    handling.sendStatus = [this] { SendStatus_RanghiFile(); };
    handling.note = noteAnswer;
    return SsaAnswerReading::read(clear, raw, rawLen, outcome, outcomeCapacity, ranges,
                                  rangesCapacity, handling);
}

// Returns 1 only when RanghiFile::replace reports Replaced. A null text still logs the path, then
// returns 0 without touching the file.
int Port232::SaveRanghiData(const char* text) {
    const std::string path = RanghiFile::path();
    Log::Pinpad::logInfo("%s %s SaveRanghiData->Saving RanghiData to File: %s", TAG_UNIT, TAG_SAVE,
                         path.c_str());
    if (text == nullptr) return 0;
    // The length comes from strlen, so text must be NUL-terminated.
    const RanghiFile::Outcome outcome = RanghiFile::replace(text, std::strlen(text));
    if (outcome == RanghiFile::Outcome::Replaced) return 1;
    Log::Pinpad::logWarn("%s", RanghiFile::failureText(outcome));
    return 0;
}

int Port232::SendStatus_RanghiFile() {
    std::string status = Server::Ssa::rangesStatusRecord(VERSSION_SSA);
    unsigned int none = 0;
    // sendOnly 1 means no answer is read, skipSend 0 means the record is sent, and closeAfter 1
    // closes the host socket after a successful send. The result of inviaRicevi is ignored: this
    // always returns 1.
    inviaRicevi(status.data(), static_cast<unsigned int>(status.size()), nullptr, 0, &none, 1, 0,
                STATUS_WAIT_SECONDS, nullptr, 1);
    return 1;
}

// The _termid.txt file wins, and field RECORD_TERMID_FIELD of the record head is the fallback.
// Returns 1 whichever source is used, even when found stays empty. Nothing is copied when termid
// is null.
int Port232::ExtractTermid(const char* record, char* termid, std::size_t capacity) {
    // Zero-filled, so found is an empty string before either source writes to it.
    char found[TERMID_SIZE] = {0};
    if (termidFromFile(found)) {
        Log::Pinpad::logInfo("%s %s Read termid value from file %s", TAG_UNIT, TAG_EXTRACT, found);
    } else {
        Log::Pinpad::logError("UploadReportBMP: Not possible to read terminalid.txt file");
        char head[RECORD_HEAD_SIZE] = {0};
        copyText(head, sizeof head, record);
        Kelsid::getFieldCSV(RECORD_TERMID_FIELD, head, found, sizeof found);
        Log::Pinpad::logInfo("%s %s Read termid value from Message in %s", TAG_UNIT, TAG_EXTRACT,
                             found);
    }
    if (termid != nullptr) copyText(termid, capacity, found);
    return 1;
}
