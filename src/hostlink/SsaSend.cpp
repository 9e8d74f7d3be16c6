// SSA link: sending one notification end to end, and sending the stored ones again.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/BoundedCopy.h"
#include "base/FieldCsv.h"
#include "db/CppSQLite3Exception.h"
#include "db/PendingRows.h"
#include "hostlink/SsaServer.h"
#include "hostlink/SsaStoredRow.h"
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
const unsigned CHECK_DIGITS = 2;

const std::string STARS(48, '*');

}  // namespace

int Ssa::sendTransactions(const std::string& msg, bool saveOnFail, char* result) {
    return sendOnce(msg, saveOnFail, result) == Delivery::Delivered ? 1 : 0;
}

Ssa::Delivery Ssa::sendOnce(const std::string& msg, bool saveOnFail, char* result) {
    using namespace Log::LogGravity;
    if (!fitsTheLink(msg.size())) {
        say(ERROR, TAG_SEND + "ERRORE! Lunghezza del messaggio non gestita! max " +
                       std::to_string(SsaLimits::kRecordBuffer));
        // Never sent, but kept whole: the store sets it aside.
        if (saveOnFail) {
            std::string whole = msg;
            SaveFailMsgToDB(&whole[0]);
        }
        return Delivery::Refused;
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

    // An exception (an address that does not resolve, a failed socket) reaches no host.
    Delivery delivery = Delivery::HostDown;
    try {
        delivery = deliver(work, type, terminalId, result);
    } catch (const PACC::Socket::Exception& e) {
        logSocketError(ERROR, "Exception in SendTransaction Function:", e.getErrorCode(),
                       e.getMessage());
    } catch (...) {
        say(ERROR, "Generic Exception");
    }
    if (delivery != Delivery::Delivered && saveOnFail) SaveFailMsgToDB(work);
    return delivery;
}

// What a failed exchange says of the record: a host that took no bytes is down, one that took
// the record and sent nothing back in time left it unanswered, one that closed or cut the
// exchange, or answered, failed this record alone.
Ssa::Delivery Ssa::failureOf(ExchangeEnd end) {
    switch (end) {
        case ExchangeEnd::HostDown:
            return Delivery::HostDown;
        case ExchangeEnd::Silent:
            return Delivery::Unanswered;
        default:
            return Delivery::Refused;
    }
}

Ssa::Delivery Ssa::deliver(char* work, char* type, char* terminalId, char* result) {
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
        return Delivery::Refused;
    }
    say(INFO, TAG_SEND + "Connecting with server " + peer);
    if (!ConnettiHost(CONNECT_TIMEOUT_MS, ip, port)) {
        say(INFO, TAG_SEND + "Unable to connect with server " + peer);
        return Delivery::HostDown;
    }
    say(INFO, TAG_SEND + "Sending Message to Server " + peer);
    unsigned received = 0;
    // One byte of the answer buffer stays a terminator.
    const Exchanged exchanged =
        exchange(frame, static_cast<unsigned>(frameLen), answer, SsaLimits::kAnswerBuffer - 1,
                 &received, 0, 0, receiveWaitSec, type, 0);
    const Delivery failed = failureOf(exchanged.end);
    if (exchanged.result == 0) {
        say(ERROR, "Unable to send message to " + peer);
        return failed;
    }
    if (std::strlen(terminalId) != static_cast<size_t>(SsaLimits::kRuppLen) ||
        DeCifraMsg(type, terminalId, reinterpret_cast<unsigned char*>(answer),
                   static_cast<int>(received), answerText) == 0) {
        say(INFO, TAG_SEND + "Unable to Decrypt Message: " + answer);
        return failed;
    }
    char* text = reinterpret_cast<char*>(answerText);
    say(INFO, TAG_SEND + "Parsing Message:\n" + text);
    if (received < CHECK_DIGITS) {
        say(ERROR, "Generic Exception");
        return failed;
    }
    if (ParseMsgIn(text, static_cast<int>(std::strlen(text)), answer, static_cast<int>(received),
                   outcome, result) != 1) {
        // Refused, or the part of an answer an exchange that ended early left: the exchange says.
        return failed;
    }
    CloseSocket();
    say(INFO, TAG_SEND + " *** Ending Message Sending process ***");
    return Delivery::Delivered;
}

void Ssa::setAside(long id, const char* reason) {
    using namespace Log::LogGravity;
    // A row that can never be sent as it stands is set aside for people, never deleted, with
    // one ERROR line; when even that fails it stays in the table, untouched.
    const std::string row =
        "Pending transaction " + std::to_string(id) + " not sent (" + reason + "): ";
    try {
        PendingRows::moveAside(PendingRows::SET_ASIDE_TRANSACTIONS, id, reason, storeBusyTimeoutMs);
        say(ERROR, row + "moved to " + PendingRows::SET_ASIDE_TRANSACTIONS.name);
    } catch (const CppSQLite3Exception& e) {
        say(ERROR, row + "left in the table, it could not be moved aside: " + e.errorMessage());
    }
}

bool Ssa::deleteDelivered(long id) {
    using namespace Log::LogGravity;
    try {
        PendingRows::remove(
            PendingRows::TRANSACTIONS, {id}, storeBusyTimeoutMs, [this](long, int changed) {
                say(INFO, TAG_RESEND + "Deleting Record from Table return value is " +
                              std::to_string(changed));
            });
        return true;
    } catch (const CppSQLite3Exception& e) {
        say(ERROR, TAG_RESEND + "Delivered transaction " + std::to_string(id) +
                       " not deleted, it will not be sent again: " + e.errorMessage());
        return false;
    }
}

bool Ssa::resendRow(const ResendOrder::Row& row) {
    // A sealed row is sent as the record it holds once its check matches (an earlier version's
    // sealed row has none); a row stored in clear by an earlier version as it is.
    std::string record;
    if (const char* unreadable = SsaStoredRow::read(row.text, record)) {
        setAside(row.id, unreadable);
        resendOrder.forget(row.id);
        return true;
    }
    char resendResult[RESULT_ROOM] = {0};
    switch (sendOnce(record, false, resendResult)) {
        case Delivery::HostDown:
            // The rows after this one would wait out the same silence.
            return false;
        case Delivery::Unanswered:
            // The host read this row and kept silent: the rows after it would wait as long if
            // the host is down, and if it is this row alone, the next run sends it last.
            resendOrder.failed(row);
            return false;
        case Delivery::Refused:
            // This row's own exchange failed: the rows after it go on, and it waits behind the
            // rows not known to fail from now on.
            resendOrder.failed(row);
            return true;
        case Delivery::Delivered:
            break;
    }
    // Gone from the table on its own answer: a crash from now on sends it no more. A delete
    // the database refused leaves it remembered as delivered, deleted before the next run.
    resendOrder.forget(row.id);
    if (!deleteDelivered(row.id)) resendOrder.delivered(row);
    if (deliveredRow) deliveredRow(record, resendResult);
    return true;
}

void Ssa::resendRows(ResendOrder::Run& run, RunScope scope) {
    ResendOrder::Row row;
    for (bool first = true;; first = false) {
        // Rows stored since the run began go before the rest of it.
        if (!first && storedSince && storedSince()) run.putFirst(gatherRun(scope));
        if (!run.next(row) || !resendRow(row)) return;
    }
}

std::vector<ResendOrder::Row> Ssa::gatherRun(RunScope scope, std::size_t* read) {
    ResendOrder::Gathering rows = resendOrder.gather(scope == RunScope::NotKnownFailing);
    const std::size_t n =
        PendingRows::read(PendingRows::TRANSACTIONS, storeBusyTimeoutMs,
                          [&rows](PendingRows::Row& row) { return rows.take(row.id, row.text); });
    if (read != nullptr) *read = n;
    std::vector<ResendOrder::Row> run = rows.run();
    // A row delivered before leaves before anything is sent; while it cannot, it is not sent.
    for (long id : rows.deliveredLeft())
        if (deleteDelivered(id)) resendOrder.forget(id);
    return run;
}

int Ssa::SendFailTCPMsg(int /*unused*/) {
    return sendStored(RunScope::All);
}

int Ssa::SendNewTCPMsg() {
    return sendStored(RunScope::NotKnownFailing);
}

int Ssa::sendStored(RunScope scope) {
    using namespace Log::LogGravity;
    try {
        say(INFO, TAG_RESEND + "Checking Pending transactions for sending:" +
                      PendingRows::TRANSACTIONS.select);
        std::size_t read = 0;
        ResendOrder::Run run(gatherRun(scope, &read));
        if (read == 0) {
            say(INFO, TAG_RESEND + "Pending transactions are not present for sending");
            return 0;
        }
        say(INFO, TAG_RESEND + "Pending transactions are present for sending");
        say(INFO, TAG_RESEND + "  -------START SENDING PENDING TRANSACTIONS -------\n" + STARS);
        // A row whose resend failed stays for a later run; nothing undelivered is deleted.
        resendRows(run, scope);
    } catch (const CppSQLite3Exception& e) {
        say(ERROR, "Exception in SendFailTCPMsg - Error Code: " + std::to_string(e.errorCode()) +
                       "ErrorMessage:" + e.errorMessage());
    }
    say(INFO,
        TAG_RESEND + " " + STARS + "\n -------END SENDING PENDING TRANSACTIONS -------\n" + STARS);
    return 1;
}

}  // namespace Server
