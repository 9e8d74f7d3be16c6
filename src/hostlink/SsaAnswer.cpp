// SSA link: the host's answer (outcome, company code, card-range file) and the status record
// that acknowledges a card-range file.
#include <cstring>

#include "base/FieldCsv.h"
#include "config/RanghiFile.h"
#include "hostlink/SsaAnswerReading.h"
#include "hostlink/SsaServer.h"

namespace Server {

namespace {

const std::string TAG_PARSE = "[SsaServer] [ParseMsgIn] ";
const std::string TAG_SAVE = "[SsaServer] [SaveRanghiData] ";

// With ruppOf("9999") the record is "SSA;" + "X" + eleven zeros + "9999" + ";004;OK;", which is
// "SSA;X000000000009999;004;OK;".
const char* const STATUS_HEAD = "SSA;";
const char* const STATUS_TAIL = ";004;OK;";
const char* const STATUS_RUPP_SOURCE = "9999";
const int STATUS_WAIT_SEC = 20;  // not used: nothing is read after the status record

}  // namespace

// textLen is ignored: text must be terminated, and its fields are searched only within
// FieldCsv::kWindow characters.
int Ssa::ParseMsgIn(char* text, int /*textLen*/, char* frame, int frameLen, char* outcome,
                    char* result) {
    using namespace Log::LogGravity;
    using SsaAnswerReading::Note;
    SsaAnswerReading::Handling handling;
    handling.fieldWindow = FieldCsv::kWindow;
    // The lambdas capture this; handling lives only for the duration of read, so they never
    // outlive the link.
    handling.saveFile = [this](char* file) { return SaveRanghiData(file); };
    handling.sendStatus = [this] { SendStatus_RanghiFile(); };
    handling.note = [this](Note note, const char* received, int computed) {
        switch (note) {
            case Note::CheckMismatch:
                say(ERROR, std::string("ERROR CALCOLO MAC: Received: ") + received +
                               ", Calculated: " + std::to_string(computed));
                break;
            case Note::FileTooLong:
                // FILE_SIZE - 1 is 511, the longest payload that fits the file buffer with its
                // NUL.
                say(ERROR, "Card-range file not saved: longer than " +
                               std::to_string(SsaAnswerReading::FILE_SIZE - 1) + " characters");
                break;
            case Note::FileNotVerified:
                say(ERROR, "Card-range file not saved: the check value does not match");
                break;
            case Note::Approved:
                say(INFO, TAG_PARSE + "Notify Operazione Eseguita OK");
                break;
            case Note::Refused:
                say(WARN, "Notify Operazione Non Eseguita");
                break;
        }
    };
    // The sizes passed tell read that outcome holds OUTCOME_SIZE (3) bytes and result holds
    // FILE_SIZE (512), so the caller's buffers must be at least that large.
    return SsaAnswerReading::read(text, frame, frameLen, outcome, SsaAnswerReading::OUTCOME_SIZE,
                                  result, SsaAnswerReading::FILE_SIZE, handling);
}

// It returns 1 only when the file was actually replaced, which is the one value that makes read
// send the status record.
int Ssa::SaveRanghiData(char* text) {
    using namespace Log::LogGravity;
    say(INFO, TAG_SAVE + "Saving RanghiData to File. path is " + RanghiFile::path());
    // strlen means text must be terminated; the whole text, not a window of it, becomes the file.
    const RanghiFile::Outcome outcome = RanghiFile::replace(text, std::strlen(text));
    if (outcome == RanghiFile::Outcome::Replaced) return 1;
    say(ERROR, RanghiFile::failureText(outcome));
    return 0;
}

std::string Ssa::rangesStatusRecord(const char* versionDigits) {
    return STATUS_HEAD + ruppOf(versionDigits) + STATUS_TAIL;
}

// It returns 1 whatever inviaRicevi reports, and no answer buffer is given, so nothing from the
// host is read back.
int Ssa::SendStatus_RanghiFile() {
    std::string record = rangesStatusRecord(STATUS_RUPP_SOURCE);
    unsigned none = 0;
    inviaRicevi(&record[0], static_cast<unsigned>(record.size()), nullptr, 0, &none, 1, 0,
                STATUS_WAIT_SEC, nullptr, 1);
    return 1;
}

}  // namespace Server
