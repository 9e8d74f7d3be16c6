// SSA link: the host's answer (outcome, company code, card-range file) and the status record
// that acknowledges a card-range file.
#include <cstdlib>
#include <cstring>

#include "base/Checksum.h"
#include "base/FieldCsv.h"
#include "config/RanghiFile.h"
#include "hostlink/SsaServer.h"

namespace Server {

namespace {

const std::string TAG_PARSE = "[SsaServer] [ParseMsgIn] ";
const std::string TAG_SAVE = "[SsaServer] [SaveRanghiData] ";

const int FIELD_OUTCOME = 4;
const int FIELD_KIND = 7;
const int FIELD_PAYLOAD = 8;
const int OUTCOME_ROOM = 3;
const int KIND_ROOM = 25;
const int CODE_ROOM = 3;
const int FILE_ROOM = 512;
const int CHECK_DIGITS = 2;

const char* const KIND_CODE = "RANGHI_CODE";
const char* const KIND_FILE = "RANGHI_FILE";
const char* const STATUS_TAIL = ";004;OK;";
const char* const STATUS_RUPP_SOURCE = "9999";
const int STATUS_LENGTH = 28;
const int STATUS_WAIT_SEC = 20;  // not used: nothing is read after the status record

// Appends word to the outcome buffer (3 bytes) when it fits.
void appendOutcome(char* outcome, const char* word) {
    if (strnlen(outcome, OUTCOME_ROOM) + std::strlen(word) < static_cast<size_t>(OUTCOME_ROOM)) {
        std::strcat(outcome, word);
    }
}

}  // namespace

int Ssa::ParseMsgIn(char* text, int /*textLen*/, char* frame, int frameLen, char* outcome,
                    char* result) {
    using namespace Log::LogGravity;
    char outcomeField[OUTCOME_ROOM];
    char kind[KIND_ROOM];
    getFieldCSV(FIELD_OUTCOME, text, outcomeField, OUTCOME_ROOM);
    getFieldCSV(FIELD_KIND, text, kind, KIND_ROOM);

    // The check value: the last two characters of the frame as received.
    bool checkOk = false;
    if (frameLen >= CHECK_DIGITS) {
        char received[CHECK_DIGITS + 1] = {frame[frameLen - 2], frame[frameLen - 1], '\0'};
        const int computed = CalcolaMac(frameLen - CHECK_DIGITS, frame);
        checkOk = std::atoi(received) == computed;
        if (!checkOk) {
            say(ERROR, std::string("ERROR CALCOLO MAC: Received: ") + received +
                           ", Calculated: " + std::to_string(computed));
        }
    }

    if (std::strcmp(kind, KIND_CODE) == 0) {
        std::memset(result, 0, CODE_ROOM);
        getFieldCSV(FIELD_PAYLOAD, text, result, CODE_ROOM);
    } else if (std::strcmp(kind, KIND_FILE) == 0) {
        std::memset(result, 0, FILE_ROOM);
        getFieldCSV(FIELD_PAYLOAD, text, result, FILE_ROOM);
        int needed = 0;
        const bool whole = getLenFieldCSV(FIELD_PAYLOAD, text, &needed) && needed <= FILE_ROOM;
        if (result[0] != '\0') {
            // Only a complete, verified card-range text may replace the file in use.
            if (!whole) {
                say(ERROR, "Card-range file not saved: longer than " +
                               std::to_string(FILE_ROOM - 1) + " characters");
            } else if (!checkOk) {
                say(ERROR, "Card-range file not saved: the check value does not match");
            } else if (SaveRanghiData(result) == 1) {
                SendStatus_RanghiFile();
            }
        }
    }

    if (std::strcmp(outcomeField, "OK") == 0) {
        say(INFO, TAG_PARSE + "Notify Operazione Eseguita OK");
        appendOutcome(outcome, "OK");
        return 1;
    }
    if (std::strcmp(outcomeField, "KO") == 0) {
        say(WARN, "Notify Operazione Non Eseguita");
        appendOutcome(outcome, "KO");
    }
    return 0;
}

int Ssa::SaveRanghiData(char* text) {
    using namespace Log::LogGravity;
    say(INFO, TAG_SAVE + "Saving RanghiData to File. path is " + RanghiFile::path());
    switch (RanghiFile::replace(text, std::strlen(text))) {
        case RanghiFile::Outcome::Replaced:
            return 1;
        case RanghiFile::Outcome::OpenFailed:
            say(ERROR, "Unable to open the file to write the ranghi Msg, check the log");
            return 0;
        case RanghiFile::Outcome::WriteFailed:
            say(ERROR, "Unable to write the ranghi string");
            return 0;
    }
    return 0;
}

int Ssa::SendStatus_RanghiFile() {
    char record[STATUS_LENGTH + 1 + 8] = "SSA;";
    CreateRUPP(STATUS_RUPP_SOURCE, record);
    std::strcat(record, STATUS_TAIL);
    unsigned none = 0;
    inviaRicevi(record, static_cast<unsigned>(std::strlen(record)), nullptr, 0, &none, 1, 0,
                STATUS_WAIT_SEC, nullptr, 1);
    return 1;
}

}  // namespace Server
