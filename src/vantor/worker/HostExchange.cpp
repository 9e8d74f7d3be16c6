// The worker's own host exchange: connection to the MU, VAS and new-protocol hosts (primary,
// then backup), framed send and bounded receive, the answer checks and the failure answer.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/BoundedCopy.h"
#include "base/FieldCsv.h"
#include "base/funzioni.h"
#include "config/IniFlat.h"
#include "config/IniRicariche.h"
#include "crypto/KeySizes.h"
#include "hostlink/FramedReceive.h"
#include "hostlink/HostFrame.h"
#include "log/HostLogger.h"
#include "vantor/setup/VantorConstants.h"
#include "vantor/setup/VantorState.h"
#include "vantor/worker/MessageTdes.h"
#include "vantor/worker/host_thread.h"

namespace {

constexpr char TAG_UNIT[] = "[fz_hostthread]";
constexpr char TAG_CONNETTI[] = "[ConnettiHost]";
constexpr char TAG_CONNETTI_DYN[] = "[ConnettiHost_dynamic]";
constexpr char TAG_CONNETTI_BP[] = "[ConnettiHostBP]";
constexpr char TAG_CONNETTI_BP_DYN[] = "[ConnettiHostBP_dynamic]";
constexpr char TAG_CONNETTI_BILL[] = "[ConnettiHostBillPayment]";
constexpr char TAG_SEND_RECEIVE[] = "[inviaRicevi]";
constexpr char TAG_SEND_RECEIVE_DYNAMIC[] = "[inviaRicevi_dynamic]";
// Outcome text written as the fifth field of every failure answer built by compilaMsgErrore.
constexpr char ECKO[] = "ECKO";
// Lines of the failed checks of a PagoPA request.
constexpr char PAGOPA_RECEIVE_FAILED[] = "Errore inviaRicevi con server Pelvoria";
constexpr char PAGOPA_NOT_IDENTIFIED[] = "Messaggio non identificato";
// Fills the second field of both the failure answer and the deciphered answer.
constexpr char PLACEHOLDER[] = "XXXX";

// Socket options of a host connection.
constexpr double kReceiveTimeOutS = 20.0;
// One-attempt connections wait longer for an answer than the primary-then-backup ones, which use
// kReceiveTimeOutS.
constexpr double kReceiveTimeOutOneShotS = 60.0;
constexpr double kSendTimeOutS = 5.0;
// Given as double because every socket option here is set through setSockOpt with a double value.
constexpr double kReceiveBufferBytes = 512.0;

// Only the frame's first part lands here; once the total is announced the rest goes to an array of
// that size.
constexpr std::size_t kFirstChunkBuffer = 600;  // first receive of inviaRicevi_dynamic
constexpr std::size_t kHeaderAfterMerchant = HostFrame::kHeaderAfterMerchant;
constexpr std::size_t kCipherField = 2500;  // field 3 of an answer: at most 2499 characters
// 2500 / 2 + 16 = 1266 bytes: the 1249 bytes of the longest 2499-digit field plus a partial block
// and a terminator.
constexpr std::size_t kClearBody = kCipherField / 2 + 16;
constexpr std::size_t kMaxTrailingTrim = 8;
constexpr std::size_t kLengthFieldSize = 5;  // field 2 of an answer: at most 4 characters
// Cipher text of the longest body either cipher takes, and its terminator.
constexpr std::size_t kCipherText = 2 * DES_MAX_PLAIN + 17;

// The code begins with the whole of prefix.
bool startsWith(const char* code, const char* prefix) {
    // Only the prefix's length is compared, so a longer code still matches: "ABCD" starts with
    // "AB".
    return std::strncmp(code, prefix, std::strlen(prefix)) == 0;
}

bool startsWithAny(const char* code, std::initializer_list<const char*> prefixes) {
    for (const char* prefix : prefixes) {
        if (startsWith(code, prefix)) return true;
    }
    return false;
}

bool isMuCode(const char* code) {
    return startsWithAny(code, {RICH_PIN, ENQUIRY_PIN, CONFERMA, ANNULLO});
}

bool isVasCode(const char* code) {
    return startsWithAny(
        code, {ACT_GC, LOAD_GC, PAY_GC, BAL_GC, CANC_GC, CHK_AVAIL, COMM_TRN, REV_TRN, VER_POSTE,
               CON_POSTE, VER_BOLL_UTENZA, CONF_BOLL_UTENZA, ANN_BOLL_UTENZA});
}

// Codes of the one-attempt connection to the VAS primary address.
bool isVasPrimaryOneShot(const char* code, bool dynamic) {
    // These codes match by prefix; the two PagoPA codes below must match exactly.
    if (startsWithAny(code, {CHK_AVAIL, COMM_TRN, REV_TRN, OPEN_TICK, CLOSE_TICK, RIAL_BC, VALID_BC,
                             VOID_BC, DEMATERIAL_BP, DEREVERSAL_BP, DE_RIA_DBP, DECOMMIT_BP,
                             CHIUSURA_BPE, TOTALI_BPE, STORNO_CELIACHIA})) {
        return true;
    }
    if (std::strcmp(code, PAGAMENTO_PA) == 0 || std::strcmp(code, CONFIRMATION_PA) == 0)
        return true;
    // VERIFICA_STATO_PA reaches the VAS primary only through the dynamic connection.
    return dynamic && std::strcmp(code, VERIFICA_STATO_PA) == 0;
}

bool isNewProtocolCode(const char* code) {
    return startsWithAny(code, {ATTIVAZIONE_EXTGC, DISATTIVAZIONE_EXTGC});
}

// The line of a failed socket step: the function's tag, the error code and its text.
void logSocketError(const char* tag, const PACC::Socket::Exception& e) {
    Log::Host::logInfo("%s %s Socket ErrCode:%d ErrDesc:%s", TAG_UNIT, tag,
                       static_cast<int>(e.getErrorCode()), e.getMessage().c_str());
}

// The line of a receive that timed out, with the number of receives made.
void logTimeOut(const char* tag, const FramedReceive::Progress& p) {
    Log::Host::logInfo("%s %s Socket Timeout on Receive. Cycle Num: %d", TAG_UNIT, tag, p.receives);
}

// The line of the bytes still missing after a receive.
void logMissing(const char* tag, const FramedReceive::Progress& p) {
    // Both values go to long before the subtraction so a receive past the total shows as negative,
    // e.g. 100 - 120 = -20, instead of wrapping.
    Log::Host::logInfo("%s %s datiDaLeggere: %ld", TAG_UNIT, tag,
                       static_cast<long>(p.total) - static_cast<long>(p.received));
}

// Working copies of a key set's triple-DES pair, each key terminated.
struct KeyPair {
    explicit KeyPair(const HostThread::KeySet& keys) {
        // Exactly kDesKeyBytes are copied from each key, so the key set's arrays must hold that
        // many; the extra zeroed byte ends each copy.
        std::memcpy(key1, keys.key1, KeySizes::kDesKeyBytes);
        std::memcpy(key2, keys.key2, KeySizes::kDesKeyBytes);
    }
    unsigned char key1[KeySizes::kDesKeyBytes + 1] = {};
    unsigned char key2[KeySizes::kDesKeyBytes + 1] = {};
};

// Working copy of a key set's single-DES key text.
struct DesKeyText {
    explicit DesKeyText(const HostThread::KeySet& keys) {
        copyText(text, sizeof text, keys.desKey);
    }
    char text[KeySizes::kDesKeyDigits + 1] = {};
};

// Drops up to 8 trailing characters that are no text (byte value at most 0x2F or from 0x80).
void trimTrailing(char* body) {
    std::size_t len = std::strlen(body);
    // At most kMaxTrailingTrim characters go, and the loop stops at the first byte from 0x30 to
    // 0x7F: "ABC" followed by two 0x08 bytes becomes "ABC", while a trailing blank (0x20) is
    // dropped as well.
    for (std::size_t k = 0; k < kMaxTrailingTrim && len > 0; ++k) {
        const unsigned char c = static_cast<unsigned char>(body[len - 1]);
        if (c > 0x2F && c < 0x80) break;
        body[--len] = '\0';
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Key sets

HostThread::KeySet HostThread::keySetMu() const {
    KeySet keys;
    keys.merchant = Ini::Ricariche::getMerchant();
    keys.rupp = Ini::Ricariche::getRupp();
    // Triple DES only when ENCRYPTION_ALGO is exactly "TDES"; any other text selects single DES
    // with muDesKey.
    keys.tdes = std::strcmp(ENCRYPTION_ALGO, "TDES") == 0;
    keys.key1 = muKey1;
    keys.key2 = muKey2;
    keys.desKey = muDesKey;
    return keys;
}

HostThread::KeySet HostThread::keySetGift() const {
    KeySet keys;
    keys.merchant = Ini::Ricariche::getMerchantGift();
    keys.rupp = Ini::Ricariche::getRuppGift();
    // The gift key set follows the same rule with its own algorithm text, merchant, rupp and keys.
    keys.tdes = std::strcmp(ENCRYPTION_ALGO_GIFT, "TDES") == 0;
    keys.key1 = giftKey1;
    keys.key2 = giftKey2;
    keys.desKey = giftDesKey;
    return keys;
}

// ---------------------------------------------------------------------------------------------
// Failure answer

void HostThread::AddData(char* text, const char* part, int* room) {
    const int len = static_cast<int>(std::strlen(part));
    // room shrinks by the part's full length even when only part of it fits, so once room goes
    // negative no later part is appended: room 5 with "ABCDEFG" appends "ABCDE" and leaves room at
    // -2.
    if (*room > 0) std::strncat(text, part, static_cast<std::size_t>(std::min(len, *room)));
    *room -= len;
}

int HostThread::compilaMsgErrore(const char* message, char* out, std::size_t outSize) {
    // Always returns 1; a null or zero-size output is left as it is.
    if (out == nullptr || outSize == 0) return 1;
    std::memset(out, 0, outSize);
    const std::string merchant = Ini::Ricariche::getMerchant();
    const std::string rupp = Ini::Ricariche::getRupp();
    // One byte below outSize stays for the terminator, and the text never exceeds kHostAnswerSize.
    int room = static_cast<int>(std::min(outSize - 1, kHostAnswerSize));
    // Nine fields joined by ';': merchant "M1", rupp "R1" and a message give
    // "M1;XXXX;R1;;ECKO;<message>;;;".
    const char* parts[] = {
        merchant.c_str(), ";", PLACEHOLDER, ";", rupp.c_str(), ";", "", ";", ECKO, ";",
        message,          ";", "",          ";", "",           ";", ""};
    for (const char* part : parts) AddData(out, part, &room);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Connection

void HostThread::deleteClientSocket() {
    // Only owned objects are deleted; the flags and pointers are cleared afterwards so a second
    // call deletes nothing.
    if (clientSocketOwned) delete clientSocket;
    if (hostAddressOwned) delete hostAddress;
    clientSocket = nullptr;
    hostAddress = nullptr;
    clientSocketOwned = 0;
    hostAddressOwned = 0;
}

void HostThread::fallimentoConnessione(my_unique_ptr_array<char>* dynamicAnswer) {
    if (dynamicAnswer != nullptr) {
        // A zeroed array of kDynamicFailSize replaces any answer the caller held before the
        // failure text is written into it.
        char* fresh = new char[kDynamicFailSize]();
        dynamicAnswer->reset(fresh);
        compilaMsgErrore(MSG_ERR_MANC_CONN_SVR, fresh, kDynamicFailSize);
    } else {
        compilaMsgErrore(MSG_ERR_MANC_CONN_SVR, hostAnswer, sizeof hostAnswer);
    }
    // The dynamic and fixed paths both end with error code 002.
    setNumErr(TRN_KO_MANC_CONN_SVR);
}

// A fresh socket for the operation; objects a previous operation left behind go first.
bool HostThread::creaSocket(const char* tag, my_unique_ptr_array<char>* dynamicAnswer) {
    // Drops any socket and address left by a previous operation before the new socket is made.
    deleteClientSocket();
    try {
        clientSocket = new PACC::Socket::TCP();
        clientSocketOwned = 1;
        return true;
    } catch (const PACC::Socket::Exception& e) {
        logSocketError(tag, e);
    } catch (...) {
        Log::Host::logInfo("%s %s Generica Exception in ConnettiHost", TAG_UNIT, tag);
    }
    // No socket, no exchange: reported as a connection failure, never as success.
    fallimentoConnessione(dynamicAnswer);
    return false;
}

// One connection attempt. A host name that does not resolve counts as an address that does
// not answer.
bool HostThread::tentativo(const char* tag, Destinazione target, long timeoutMs,
                           double receiveTimeOutS) {
    std::string host;
    int port = 0;
    switch (target) {
        case MU_PRIMARY:
            host = Ini::Ricariche::getIpMu();
            port = Ini::Ricariche::getPortMu();
            break;
        case MU_BACKUP:
            host = Ini::Ricariche::getIpMuBackup();
            port = Ini::Ricariche::getPortMuBackup();
            break;
        case VAS_PRIMARY:
            host = Ini::Ricariche::getIpVas();
            port = Ini::Ricariche::getPortVas();
            break;
        case VAS_BACKUP:
            host = Ini::Ricariche::getIpVasBackup();
            port = Ini::Ricariche::getPortVasBackup();
            break;
        case NEW_PROTOCOL:
            host = IP_SERVER_NEW_PROTOCOL_EN;
            port = PORTA_SERVER_NEW_PROTOCOL_EN;
            break;
        case NONE:
            // NONE touches nothing and fails, so an unrouted code ends in connetti's failure
            // answer.
            return false;
    }
    try {
        // The previous address is released before the new one; the flag is set only after
        // construction, so an Address constructor that throws leaves hostAddress null and not
        // owned.
        if (hostAddressOwned) delete hostAddress;
        hostAddress = nullptr;
        hostAddressOwned = 0;
        hostAddress = new PACC::Socket::Address(static_cast<unsigned>(port), host);
        hostAddressOwned = 1;
        // timeoutMs bounds the connect; a failure throws and is logged below.
        clientSocket->connect_withTimeout(*hostAddress, timeoutMs);
        // The connect opens a fresh descriptor: the options go on the one that carries it.
        clientSocket->setSockOpt(PACC::Socket::ReceiveTimeOut, receiveTimeOutS);
        // The send timeout is the same for every connection; only the receive timeout depends on
        // the caller.
        clientSocket->setSockOpt(PACC::Socket::SendTimeOut, kSendTimeOutS);
        clientSocket->setSockOpt(PACC::Socket::ReceiveBufferSize, kReceiveBufferBytes);
        return true;
    } catch (const PACC::Socket::Exception& e) {
        logSocketError(tag, e);
    }
    return false;
}

int HostThread::connetti(const char* tag, const Destinazione* targets, int count, long timeoutMs,
                         double receiveTimeOutS, int swap, my_unique_ptr_array<char>* dynamicAnswer,
                         bool muSwitchLines) {
    // A single socket object serves every attempt; without it the failure answer is already
    // written by creaSocket.
    if (!creaSocket(tag, dynamicAnswer)) return 0;
    for (int i = 0; i < count; ++i) {
        // Before a second attempt the failed address is dropped, so tentativo builds the backup's
        // address afresh.
        if (i > 0) {
            if (hostAddressOwned) delete hostAddress;
            hostAddress = nullptr;
            hostAddressOwned = 0;
            Log::Host::logInfo("%s %s ErrConn. now trying backup", TAG_UNIT, tag);
            if (muSwitchLines) Log::Host::logInfo("%s %s ErrConn#1 Switch:%d", TAG_UNIT, tag, swap);
        }
        // The first address that connects ends the loop with 1; the backup is tried only after the
        // primary fails.
        if (tentativo(tag, targets[i], timeoutMs, receiveTimeOutS)) return 1;
    }
    // The second Switch line is written only where there was a backup to try.
    if (count > 1) Log::Host::logInfo("%s %s ErrConn#2 Switch:%d", TAG_UNIT, tag, swap);
    // After every target fails: failure answer (fixed or dynamic) and error code 002, return 0.
    fallimentoConnessione(dynamicAnswer);
    return 0;
}

// The two addresses of ConnettiHost and ConnettiHost_dynamic: MU (swap puts the backup first)
// or VAS primary then backup; none for another code. True for an MU code.
bool HostThread::primaryAndBackup(const char* code, int swap, Destinazione* targets) {
    targets[0] = NONE;
    targets[1] = NONE;
    // MU is tested first, so a code that matched both prefix lists would be routed to MU.
    if (isMuCode(code)) {
        // With swap set, an MU code tries MU_BACKUP first, then MU_PRIMARY.
        targets[0] = swap ? MU_BACKUP : MU_PRIMARY;
        targets[1] = swap ? MU_PRIMARY : MU_BACKUP;
        return true;
    }
    if (isVasCode(code)) {
        targets[0] = VAS_PRIMARY;
        targets[1] = VAS_BACKUP;
    }
    return false;
}

int HostThread::ConnettiHost(int swap, long timeoutMs, const char* code) {
    Destinazione targets[2];
    // The MU flag only turns on the Switch log lines in connetti.
    const bool mu = primaryAndBackup(code, swap, targets);
    return connetti(TAG_CONNETTI, targets, 2, timeoutMs, kReceiveTimeOutS, swap, nullptr, mu);
}

int HostThread::ConnettiHost_dynamic(int swap, long timeoutMs, const char* code,
                                     my_unique_ptr_array<char>* answer) {
    Destinazione targets[2];
    const bool mu = primaryAndBackup(code, swap, targets);
    return connetti(TAG_CONNETTI_DYN, targets, 2, timeoutMs, kReceiveTimeOutS, swap, answer, mu);
}

int HostThread::ConnettiHostBP(int, long timeoutMs, const char* code) {
    Destinazione target = NONE;
    if (isVasPrimaryOneShot(code, false)) target = VAS_PRIMARY;
    // Tested after the VAS codes, so a new-protocol code goes to NEW_PROTOCOL even if it also
    // matched there; swap is not used.
    if (isNewProtocolCode(code)) target = NEW_PROTOCOL;
    return connetti(TAG_CONNETTI_BP, &target, 1, timeoutMs, kReceiveTimeOutOneShotS, 0, nullptr,
                    false);
}

int HostThread::ConnettiHostBP_dynamic(int, long timeoutMs, const char* code,
                                       my_unique_ptr_array<char>* answer) {
    Destinazione target = NONE;
    if (isVasPrimaryOneShot(code, true)) target = VAS_PRIMARY;
    if (isNewProtocolCode(code)) target = NEW_PROTOCOL;
    return connetti(TAG_CONNETTI_BP_DYN, &target, 1, timeoutMs, kReceiveTimeOutOneShotS, 0, answer,
                    false);
}

int HostThread::ConnettiHostBillPayment(int, long timeoutMs, const char*) {
    // Always the VAS backup address, whatever the code.
    const Destinazione target = VAS_BACKUP;
    return connetti(TAG_CONNETTI_BILL, &target, 1, timeoutMs, kReceiveTimeOutOneShotS, 0, nullptr,
                    false);
}

void HostThread::chiudiConnessione(const char* closeLine) {
    if (clientSocket == nullptr) return;
    try {
        // On a close that throws, both objects are kept; the next creaSocket deletes them.
        clientSocket->close();
    } catch (const PACC::Socket::Exception& e) {
        // The next connection step replaces both objects.
        Log::Host::logInfo(closeLine, static_cast<int>(e.getErrorCode()), e.getMessage().c_str());
        return;
    }
    deleteClientSocket();
}

// ---------------------------------------------------------------------------------------------
// Send and receive

int HostThread::inviaRicevi(char* message, unsigned* messageLength, char* answer,
                            unsigned* answerLength, int noReceive, int noSend, int waitSeconds,
                            const char* merchant, unsigned answerCapacity) {
    // Cleared first, so every early return reports an empty answer.
    if (answerLength != nullptr) *answerLength = 0;
    // Needs room for at least one byte and its terminator.
    if (clientSocket == nullptr || answer == nullptr || answerCapacity < 2) return 0;
    try {
        // noSend skips the send so the call only reads; noReceive returns after the send.
        if (!noSend) clientSocket->sendMessage(message, *messageLength);
    } catch (const PACC::Socket::Exception& e) {
        logSocketError(TAG_SEND_RECEIVE, e);
        return 0;
    }
    if (noReceive) return 1;

    // The header size depends on the merchant's length, so the caller must pass the same merchant
    // text the host frames with.
    const std::size_t m = std::strlen(merchant);
    FramedReceive::Plan plan;
    plan.data = answer;
    // One byte below the capacity stays free for the terminator written below.
    plan.room = answerCapacity - 1;
    plan.waitSeconds = waitSeconds;
    plan.chunkBytes = kChunkBytes;
    plan.maxReceives = kMaxReceives;
    // An announced total above the room ends as TooLong rather than being read.
    plan.maxTotal = plan.room;
    FramedReceive::Steps steps;
    steps.announced = [m](const FramedReceive::Progress& p) {
        // With a merchant of 8 characters the body length logged is total - 8 -
        // kHeaderAfterMerchant.
        Log::Host::logInfo("%s %s Lunghezza messaggio: %d + %d di intestazione. Totale: %ld",
                           TAG_UNIT, TAG_SEND_RECEIVE,
                           static_cast<int>(p.total - m - kHeaderAfterMerchant),
                           static_cast<int>(m + kHeaderAfterMerchant), static_cast<long>(p.total));
    };
    steps.counted = [](const FramedReceive::Progress& p) { logMissing(TAG_SEND_RECEIVE, p); };
    const FramedReceive::Result r =
        FramedReceive::receive(*clientSocket, plan, FramedReceive::merchantHeader(m), steps);

    // Every receive leaves the answer terminated; bytes after the announced frame belong to no
    // answer.
    if (r.progress.receives > 0) {
        // Terminates after all bytes read, then, for a complete frame, at the announced total:
        // total 120 with 130 bytes read keeps 120.
        std::size_t kept = r.progress.received;
        answer[kept] = '\0';
        if (r.end == FramedReceive::End::Complete) kept = r.progress.total;
        answer[kept] = '\0';
        if (answerLength != nullptr) *answerLength = static_cast<unsigned>(kept);
    }
    // Only a timeout or a socket error gives 0, and controllaRisposta turns that into the timeout
    // answer; an unreadable header or an overlong frame gives 1 so the checks reject it.
    switch (r.end) {
        case FramedReceive::End::TimedOut:
            logTimeOut(TAG_SEND_RECEIVE, r.progress);
            return 0;
        case FramedReceive::End::SocketError:
            logSocketError(TAG_SEND_RECEIVE, *r.error);
            return 0;
        case FramedReceive::End::HeaderInvalid:
            // No length to wait for: the checks judge what came.
            Log::Host::logInfo("%s %s Lunghezza messaggio non leggibile", TAG_UNIT,
                               TAG_SEND_RECEIVE);
            return 1;
        case FramedReceive::End::TooLong:
            // Never written past the buffer: the answer as it stands fails the checks.
            Log::Host::logInfo("%s %s Messaggio troppo lungo: %ld oltre %u", TAG_UNIT,
                               TAG_SEND_RECEIVE, static_cast<long>(r.progress.total),
                               static_cast<unsigned>(plan.room));
            return 1;
        default:
            return 1;
    }
}

int HostThread::inviaRicevi_dynamic(char* message, unsigned messageLength,
                                    my_unique_ptr_array<char>* answer, unsigned* announcedLength,
                                    int noReceive, int noSend, int waitSeconds,
                                    const char* merchant) {
    // Cleared first, so a failed exchange leaves no announced length.
    if (announcedLength != nullptr) *announcedLength = 0;
    if (clientSocket == nullptr || answer == nullptr) return 0;
    try {
        if (!noSend) clientSocket->sendMessage(message, messageLength);
    } catch (const PACC::Socket::Exception& e) {
        logSocketError(TAG_SEND_RECEIVE_DYNAMIC, e);
        return 0;
    }
    if (noReceive) return 1;

    const std::size_t m = std::strlen(merchant);
    // Zeroed, so a short first chunk is still terminated text.
    char first[kFirstChunkBuffer] = {0};
    FramedReceive::Plan plan;
    plan.data = first;
    plan.room = sizeof first - 1;
    plan.waitSeconds = waitSeconds;
    plan.chunkBytes = kChunkBytes;
    // An unreadable header: the answer is judged as it came.
    plan.unreadableHeaderIsWhole = true;
    FramedReceive::Steps steps;
    // The answer moves to an array of its announced size.
    steps.moveTo = [&](const FramedReceive::Progress& p) {
        const long header = static_cast<long>(m + kHeaderAfterMerchant);
        Log::Host::logInfo("%s %s Lunghezza messaggio: %ld. Totale: %ld", TAG_UNIT,
                           TAG_SEND_RECEIVE_DYNAMIC, static_cast<long>(p.total) - header,
                           static_cast<long>(p.total));
        // total + 1 zeroed bytes keep the answer terminated; reset gives the array to the caller
        // and drops any earlier one.
        char* array = new char[p.total + 1]();
        answer->reset(array);
        if (announcedLength != nullptr) *announcedLength = static_cast<unsigned>(p.total);
        return array;
    };
    // Bytes after the announced frame are not kept.
    steps.counted = [](FramedReceive::Progress p) {
        p.received = std::min<std::size_t>(p.received, p.total);
        logMissing(TAG_SEND_RECEIVE_DYNAMIC, p);
    };
    const FramedReceive::Result r =
        FramedReceive::receive(*clientSocket, plan, FramedReceive::merchantHeader(m), steps);
    // Without a length limit here, any end other than a timeout or socket error returns 1 and the
    // checks judge the answer.
    switch (r.end) {
        case FramedReceive::End::TimedOut:
            logTimeOut(TAG_SEND_RECEIVE_DYNAMIC, r.progress);
            return 0;
        case FramedReceive::End::SocketError:
            logSocketError(TAG_SEND_RECEIVE_DYNAMIC, *r.error);
            return 0;
        default:
            return 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Framing and checks

int HostThread::componiFrame(const char* body, const KeySet& keys, char* frame,
                             std::size_t frameSize) {
    // A writable copy, because the cipher calls take a non-const pointer to the clear text.
    std::string plain(body);
    std::vector<char> cipher(kCipherText, '\0');
    if (keys.tdes) {
        KeyPair pair(keys);
        // A triple-DES failure (0) stops the frame.
        if (Crypt(&plain[0], pair.key1, pair.key2, cipher.data(), true) == 0) return 0;
    } else {
        DesKeyText desKey(keys);
        // For single DES a 0 result fails only when the body is not empty.
        if (EnCryptDes(&plain[0], desKey.text, cipher.data()) == 0 && !plain.empty()) return 0;
    }
    // Merchant header and cipher text make the frame; any compose result above 0 is success.
    return HostFrame::compose(keys.merchant.c_str(), cipher.data(), frame, frameSize) > 0 ? 1 : 0;
}

int HostThread::scambiaFrame(int built, char* frame, const KeySet& keys, std::size_t receiveSize,
                             char* answer, std::size_t answerSize, const Verifica& verifica) {
    // An unbuilt frame is never sent: failure answer with the TCP data text and error code 003.
    if (!built) {
        compilaMsgErrore(MSG_ERR_COM_TCP, answer, answerSize);
        setNumErr(TRN_KO_ERR_COM_TCP);
        return 0;
    }
    std::vector<char> received(receiveSize, '\0');
    // The frame's length is taken with strlen, so the frame must be terminated text.
    unsigned frameLength = static_cast<unsigned>(std::strlen(frame));
    unsigned receivedLength = 0;
    // tcp_rcvtmo is the receive wait in seconds; the merchant text gives the header size to
    // expect.
    const int result =
        inviaRicevi(frame, &frameLength, received.data(), &receivedLength, 0, 0, tcp_rcvtmo,
                    keys.merchant.c_str(), static_cast<unsigned>(received.size()));
    return controllaRisposta(result, received.data(), receivedLength, frame, keys, answer,
                             answerSize, verifica);
}

int HostThread::accodaFrame(const char* body, const KeySet& keys, char* frame,
                            std::size_t frameSize, const char* failureTag) {
    // Built in scratch first, so a cipher failure leaves frame untouched.
    std::vector<char> built(frameSize, '\0');
    if (!componiFrame(body, keys, built.data(), built.size())) {
        if (failureTag == nullptr) {
            Log::Host::logInfo("\nErrore Cifratura Messaggio:compilaMsg\n");
        } else {
            Log::Host::logInfo("%s Errore Cifratura Messaggio:compilaMsg", failureTag);
        }
        return 0;
    }
    const std::size_t used = strnlen(frame, frameSize);
    // Refused when the frame and its terminator do not fit: frameSize 100, 60 used and 45 built
    // need 106, so 0 and frame unchanged.
    if (used + std::strlen(built.data()) + 1 > frameSize) return 0;
    copyText(frame + used, frameSize - used, built.data());
    return 1;
}

namespace {

// The clear body of an answer's cipher field under the key set: at most 2499 characters of the
// field, or all of it (whole). False when the field is empty, cut or does not decipher.
bool decifraCorpo(const char* received, std::size_t len, const HostThread::KeySet& keys, bool whole,
                  std::vector<char>& body) {
    // whole takes a buffer as long as the answer, so any field fits; otherwise the field is read
    // into 2500 bytes.
    std::vector<char> cipher(whole ? len + 1 : kCipherField, '\0');
    const bool complete =
        whole ? getFieldCSV_unbounded(3, received, static_cast<int>(len), cipher.data(),
                                      static_cast<int>(cipher.size()))
              : getFieldCSV(3, received, cipher.data(), static_cast<int>(cipher.size()));
    if (!complete || cipher[0] == '\0') return false;
    // The clear text of n digits takes n / 2 bytes, a final partial block and the terminator.
    body.assign(whole ? std::strlen(cipher.data()) / 2 + 17 : kClearBody, '\0');
    if (keys.tdes) {
        KeyPair pair(keys);
        const int ok =
            whole ? DeCrypt_v2(cipher.data(), pair.key1, pair.key2, body.data(), body.size(), true)
                  : DeCrypt(cipher.data(), pair.key1, pair.key2, body.data(), true);
        if (ok == 0) return false;
        trimTrailing(body.data());
        return true;
    }
    DesKeyText desKey(keys);
    return (whole ? DeCryptDES_v2(cipher.data(), desKey.text, body.data())
                  : DeCryptDES(cipher.data(), desKey.text, body.data())) != 0;
}

}  // namespace

int HostThread::controllaRisposta(int receiveResult, char* received, unsigned receivedLength,
                                  const char* sentFrame, const KeySet& keys, char* answer,
                                  std::size_t answerSize, const Verifica& verifica) {
    const char* tag = verifica.functionTag;
    const char* prefix = verifica.logPrefix;
    const char* merchant = keys.merchant.c_str();
    const bool pagoPa = verifica.wording == Verifica::Wording::PagoPa;
    // Any receive failure gives the timeout text and error code 004, whatever its cause.
    if (receiveResult == 0 || received == nullptr) {
        if (pagoPa)
            Log::Host::logWarn("%s %s %s", TAG_UNIT, tag, PAGOPA_RECEIVE_FAILED);
        else
            Log::Host::logInfo("%s %s %sErrore InviaRicevi", TAG_UNIT, tag, prefix);
        compilaMsgErrore(MSG_ERR_TIMEOUT_TCP, answer, answerSize);
        setNumErr(TRN_KO_ERR_COM_TCP_TMO);
        return 0;
    }
    // The length never counts past the bytes inviaRicevi reported.
    const std::size_t len = strnlen(received, receivedLength);
    // Every refusal after a good receive gives error code 003, only the message differs.
    auto refuse = [&](const char* message) {
        compilaMsgErrore(message, answer, answerSize);
        setNumErr(TRN_KO_ERR_COM_TCP);
        return 0;
    };
    // Checks run in order: merchant present, check digits, length field, then deciphering; the
    // first failure ends them.
    if (!contains(received, merchant)) {
        if (contains(received, MSG_NON_IDENTIFICATO)) {
            if (pagoPa)
                Log::Host::logWarn("%s %s %s", TAG_UNIT, tag, PAGOPA_NOT_IDENTIFIED);
            else
                Log::Host::logInfo("%s %s %s:%s", TAG_UNIT, tag, MSG_NON_IDENTIFICATO, sentFrame);
            return refuse(MSG_NON_IDENTIFICATO);
        }
        if (pagoPa)
            Log::Host::logWarn("%s %s %s:%s", TAG_UNIT, tag, PAGOPA_NOT_IDENTIFIED, received);
        else
            Log::Host::logInfo("%s %s %sErrore :%s", TAG_UNIT, tag, prefix, received);
        return refuse(MSG_ERR_COM_TCP);
    }
    if (!HostFrame::checkDigitsMatch(received, len)) {
        char computed[3] = {0};
        // The computed digits are logged only when the answer is long enough to hold them;
        // otherwise the text stays empty.
        if (len >= HostFrame::kCheckDigits)
            HostFrame::checkDigitsOf(received, len - HostFrame::kCheckDigits, computed);
        if (pagoPa)
            Log::Host::logError("%s %s Errore calcolo crc. Calcolato: %s", TAG_UNIT, tag, computed);
        else
            Log::Host::logInfo("%s %s %s%s%s", TAG_UNIT, tag, prefix, verifica.crcText, computed);
        return refuse(MSG_ERR_COM_TCP);
    }
    char lengthField[kLengthFieldSize] = {0};
    // At most four characters of field 2 are read; a longer field does not fit.
    getFieldCSV(2, received, lengthField, sizeof lengthField);
    long expected = 0;
    // expected receives the length computed from the answer, for the log line.
    if (!HostFrame::lengthFieldMatches(lengthField, len, std::strlen(merchant), &expected)) {
        if (pagoPa)
            Log::Host::logError("%s %s Errore lenMsg: effettiva (hex) %04lx, attesa (hex) %s",
                                TAG_UNIT, tag, static_cast<unsigned long>(expected), lengthField);
        else
            Log::Host::logInfo("%s %s %sErrore lenMsg:%d:%s", TAG_UNIT, tag, prefix,
                               static_cast<int>(expected), lengthField);
        return refuse(MSG_ERR_COM_TCP);
    }
    // A clear-text answer is copied as received, bounded by answerSize, with no deciphering.
    if (verifica.clearAnswer) {
        copyBounded(answer, answerSize, received, len);
        return 1;
    }
    std::vector<char> body;
    if (!decifraCorpo(received, len, keys, verifica.wholeBody, body)) {
        if (pagoPa)
            Log::Host::logError("%s %s Errore Decifratura messaggio", TAG_UNIT, tag);
        else
            Log::Host::logInfo("%s %s %sErrore Decifrando Messaggio:compilaMsg", TAG_UNIT, tag,
                               prefix);
        return refuse(MSG_ERR_COM_TCP);
    }
    // Merchant "M1" and body "OK;1" give "M1;XXXX;OK;1;XX".
    const int n =
        std::snprintf(answer, answerSize, "%s;%s;%s;XX", merchant, PLACEHOLDER, body.data());
    // Never a cut answer: the parsers would read a receipt or an outcome that the host did not
    // send.
    if (n < 0 || static_cast<std::size_t>(n) >= answerSize) return refuse(MSG_ERR_COM_TCP);
    return 1;
}
