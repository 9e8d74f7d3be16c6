// SSA link: sending one notification end to end.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/BoundedCopy.h"
#include "base/FieldCsv.h"
#include "hostlink/SsaServer.h"
#include "pacc/SocketException.h"

namespace Server {

namespace {

const std::string TAG_SEND = "[SsaServer] [sendTransactions] ";
const int CONNECT_TIMEOUT_MS = 5000;
const int DIGITS_ROOM = 50;
const int RUPP_ROOM = SsaLimits::kRuppLen + DIGITS_ROOM + 2;  // room for any digits
const int TYPE_ROOM = SsaLimits::kTypeMax + 1;
const int OUTCOME_ROOM = 3;
const unsigned CHECK_DIGITS = 2;

}  // namespace

int Ssa::sendTransactions(const std::string& msg, bool saveOnFail, char* result) {
    return sendRecord(msg, saveOnFail, result) == Delivery::Delivered ? 1 : 0;
}

Ssa::Delivery Ssa::sendRecord(const std::string& msg, bool saveOnFail, char* result) {
    using namespace Log::LogGravity;
    if (!fitsTheLink(msg)) {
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

    // An exception the exchange lets out left the record with no host that read it.
    Delivery delivery = Delivery::HostDown;
    try {
        delivery = exchangeRecord(work, type, terminalId, result);
    } catch (const PACC::Socket::Exception& e) {
        logSocketError(ERROR, "Exception in SendTransaction Function:", e.getErrorCode(),
                       e.getMessage());
    } catch (...) {
        say(ERROR, "Generic Exception");
    }
    if (delivery != Delivery::Delivered && saveOnFail) SaveFailMsgToDB(work);
    return delivery;
}

Ssa::Delivery Ssa::exchangeRecord(char* work, char* type, char* terminalId, char* result) {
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
    // No such name, refused, or the connect timed out: no host read the record.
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
    // Every failure from here on is what the exchange found.
    const Delivery failed = exchanged.failedAs;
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
        // The link's own line for an answer too short to hold its check digits.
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

}  // namespace Server
