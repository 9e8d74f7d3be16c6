// SSA link: sending one notification end to end, and sending the stored ones again.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/BoundedCopy.h"
#include "base/FieldCsv.h"
#include "base/funzioni.h"
#include "db/CppSQLite3.h"
#include "db/PendingTables.h"
#include "hostlink/SsaServer.h"
#include "pacc/SocketException.h"

namespace Server {

namespace {

const std::string TAG_SEND = "[SsaServer] [sendTransactions] ";
const std::string TAG_RESEND = "[SsaServer] [SendFailTCPMsg] ";
const int CONNECT_TIMEOUT_MS = 5000;
const int DIGITS_ROOM = 50;
const int RUPP_ROOM = SsaLimits::kRuppLen + DIGITS_ROOM + 2;  // room for any digits
const int TYPE_ROOM = SsaLimits::kTypeMax + 1;
const int OUTCOME_ROOM = 3;
const int RESULT_ROOM = 2048;
const int DELETE_ROOM = 250;
const unsigned CHECK_DIGITS = 2;

const char* const SELECT_PENDING =
    "select ID,PendingTransaction Pending from T_Pending_Transactions order by ID asc;";
const char* const MARKER_CIPHERED = "PEL-!-ZQLV.LIBR;";
const char* const MARKER_RECEIPT = "PEL-!-ZQLV.LIBR2;";
const std::string STARS(48, '*');

}  // namespace

int Ssa::sendTransactions(const std::string& msg, bool saveOnFail, char* result) {
    using namespace Log::LogGravity;
    if (msg.size() >= static_cast<size_t>(SsaLimits::kRecordBuffer)) {
        say(ERROR, TAG_SEND + "ERRORE! Lunghezza del messaggio non gestita! max " +
                       std::to_string(SsaLimits::kRecordBuffer));
        return 0;
    }
    char work[SsaLimits::kRecordBuffer] = {0};
    char digits[DIGITS_ROOM] = {0};
    char terminalId[RUPP_ROOM] = {0};
    char type[TYPE_ROOM] = {0};
    copyText(work, sizeof work, msg.c_str());
    copyText(digits, sizeof digits, libVersionDigits.c_str());
    CreateRUPP(digits, terminalId);
    say(INFO, TAG_SEND + "Preparing to send message to Brevicart");
    getFieldCSV(1, work, type, TYPE_ROOM);

    bool delivered = false;
    try {
        delivered = deliver(work, type, terminalId, result);
    } catch (const PACC::Socket::Exception& e) {
        logSocketError(ERROR, "Exception in SendTransaction Function:", e.getErrorCode(),
                       e.getMessage());
    } catch (...) {
        say(ERROR, "Generic Exception");
    }
    if (delivered) return 1;
    if (saveOnFail) SaveFailMsgToDB(work);
    return 0;
}

bool Ssa::deliver(char* work, char* type, char* terminalId, char* result) {
    using namespace Log::LogGravity;
    char frame[SsaLimits::kFrameBuffer] = {0};
    char answer[SsaLimits::kAnswerBuffer] = {0};
    unsigned char answerText[SsaLimits::kAnswerTextBuffer] = {0};
    char outcome[OUTCOME_ROOM] = {0};
    const std::string peer = ip + ":" + std::to_string(port);

    // An enciphered record needs a 16-character identifier for its link key.
    int frameLen = 0;
    if (!buildRequestFrame(work, type, terminalId, frame, &frameLen)) {
        say(INFO, TAG_SEND + "Unable to Encrypt Message: " + work);
        return false;
    }
    say(INFO, TAG_SEND + "Connecting with server " + peer);
    if (!ConnettiHost(CONNECT_TIMEOUT_MS, ip, port)) {
        say(INFO, TAG_SEND + "Unable to connect with server " + peer);
        return false;
    }
    say(INFO, TAG_SEND + "Sending Message to Server " + peer);
    unsigned received = 0;
    // One byte of the answer buffer stays a terminator.
    if (inviaRicevi(frame, static_cast<unsigned>(frameLen), answer, SsaLimits::kAnswerBuffer - 1,
                    &received, 0, 0, receiveWaitSec, type, 0) == 0) {
        say(ERROR, "Unable to send message to " + peer);
        return false;
    }
    if (std::strlen(terminalId) != static_cast<size_t>(SsaLimits::kRuppLen) ||
        DeCifraMsg(type, terminalId, reinterpret_cast<unsigned char*>(answer),
                   static_cast<int>(received), answerText) == 0) {
        say(INFO, TAG_SEND + "Unable to Decrypt Message: " + answer);
        return false;
    }
    char* text = reinterpret_cast<char*>(answerText);
    say(INFO, TAG_SEND + "Parsing Message:\n" + text);
    if (received < CHECK_DIGITS) {
        say(ERROR, "Generic Exception");
        return false;
    }
    if (ParseMsgIn(text, static_cast<int>(std::strlen(text)), answer, static_cast<int>(received),
                   outcome, result) != 1) {
        return false;
    }
    CloseSocket();
    say(INFO, TAG_SEND + " *** Ending Message Sending process ***");
    return true;
}

int Ssa::SendFailTCPMsg(int /*unused*/) {
    using namespace Log::LogGravity;
    const std::string path = PendingTables::dbPath();
    CppSQLite3DB db;
    try {
        db.open(path.c_str());
        say(INFO, TAG_RESEND + "Checking Pending transactions for sending:" + SELECT_PENDING);
        CppSQLite3Query rows = db.execQuery(SELECT_PENDING);
        if (rows.eof()) {
            say(INFO, TAG_RESEND + "Pending transactions are not present for sending");
            rows.finalize();
            db.close();
            return 0;
        }
        say(INFO, TAG_RESEND + "Pending transactions are present for sending");
        say(INFO, TAG_RESEND + "  -------START SENDING PENDING TRANSACTIONS -------\n" + STARS);

        // IDs of the rows that may go: delivered again, or without a record marker. A row
        // whose resend failed stays for the next run; so do rows beyond one run's 150.
        int done[SsaLimits::kResendMax];
        int doneCount = 0;
        for (int read = 0; !rows.eof() && read < SsaLimits::kResendMax; ++read, rows.nextRow()) {
            const std::string text = rows.getStringField(1);
            bool remove = true;
            if (::contains(text.c_str(), MARKER_CIPHERED) ||
                ::contains(text.c_str(), MARKER_RECEIPT)) {
                char resendResult[RESULT_ROOM] = {0};
                remove = sendTransactions(text, false, resendResult) == 1;
            }
            if (remove) done[doneCount++] = std::atoi(rows.getStringField(0));
        }
        rows.finalize();

        for (int i = 0; i < doneCount; ++i) {
            char sql[DELETE_ROOM];
            std::snprintf(sql, sizeof sql, "delete from T_Pending_Transactions where ID=%d;",
                          done[i]);
            const int changed = db.execDML(sql);
            say(INFO, TAG_RESEND + "Deleting Record from Table return value is " +
                          std::to_string(changed));
        }
        db.close();
    } catch (const CppSQLite3Exception& e) {
        say(ERROR, "Exception in SendFailTCPMsg - Error Code: " + std::to_string(e.errorCode()) +
                       "ErrorMessage:" + e.errorMessage());
        try {
            db.close();
        } catch (...) {
        }
    }
    say(INFO,
        TAG_RESEND + " " + STARS + "\n -------END SENDING PENDING TRANSACTIONS -------\n" + STARS);
    return 1;
}

}  // namespace Server
