// Client of the SSA notification host: connection, notification frames and their cipher,
// the exchange of one record, answers and card-range download, store of failed notifications.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/SmartPtr.h"
#include "hostlink/FramedReceive.h"
#include "hostlink/IServerComunicator.h"
#include "log/ILogger.h"
#include "pacc/SocketAddress.h"
#include "pacc/SocketException.h"
#include "pacc/SocketTCP.h"

namespace Server {

namespace SsaLimits {
constexpr int kRuppLen = 16;         // terminal identifier
constexpr int kTypeMax = 24;         // record type (field 1)
constexpr int kRecordMax = 4999;     // longest record sendTransactions accepts
constexpr int kRecordBuffer = 5000;  // work copy of one record
// Request frame: the largest accepted record framed (enciphered: 38-byte head, body padded to
// 8, check digits; clear: one more length digit and the check digits) and a terminator.
constexpr int kFrameBuffer = 5016;
constexpr int kAnswerBuffer = 1024;      // answer frame as received
constexpr int kAnswerTextBuffer = 2024;  // deciphered answer text
// Longest enciphered answer body DeCifraMsg takes: its 2000-character hexadecimal work text.
constexpr int kAnswerBodyMax = 999;
constexpr int kReadChunk = 512;  // bytes asked of one receive
constexpr int kMaxReads = 5;     // receives of one answer
}  // namespace SsaLimits

// Record types and their length placeholders.
extern const char* const SSA_TYPE_CIPHERED;  // "PEL-!-ZQLV.LIBR"
extern const char* const SSA_TYPE_RECEIPT;   // "PEL-!-ZQLV.LIBR2" (a clear kind)
// Why a record longer than the link frames is set aside, at the store and at a resend:
// "record over 4999 characters".
extern const char* const SSA_OVER_LENGTH_REASON;

class Ssa : public IServerComunicator {
  public:
    // The logger is the one the program writes its link lines to (HOST log in vantor, PIN pad
    // log in kelsid); the link keeps a share of it.
    Ssa(int hostPort, const std::string& hostIp, const std::string& versionDigits,
        std::shared_ptr<Log::ILogger> linkLogger);
    ~Ssa() override;
    Ssa(const Ssa&) = delete;
    Ssa& operator=(const Ssa&) = delete;

    // Opens a new connection (receive time-out 20 s, send time-out 5 s); false on any failure.
    bool ConnettiHost(long timeoutMs, const std::string& ip, int port);
    // Sends len bytes of msg, then reads the answer into rx (never more than rxCapacity bytes)
    // with at most 5 receives, each after a wait of at most timeoutSec seconds, until the
    // length announced at offset strlen(type) + 18 is in. 1, also after a time-out (with what
    // arrived); 0 after a socket error.
    int inviaRicevi(char* msg, unsigned len, char* rx, unsigned rxCapacity, unsigned* rxLen,
                    int noReceive, int noSend, int timeoutSec, char* type, int closeAfter);
    int CloseSocket();
    // Seconds sendTransactions() waits for each part of the answer: RECEIVE_WAIT_SEC unless set.
    static constexpr int RECEIVE_WAIT_SEC = 20;
    void setReceiveWait(int seconds) { receiveWaitSec = seconds; }
    // Milliseconds a store or a resend run waits for a database another connection is
    // writing: STORE_BUSY_TIMEOUT_MS unless set.
    static constexpr int STORE_BUSY_TIMEOUT_MS = 5000;
    void setStoreBusyTimeout(int ms) { storeBusyTimeoutMs = ms; }

    // The host-link interface has no working body here: each throws std::runtime_error.
    bool fullSendReceive(const std::string& request, std::string& answerBody) override;
    bool encryptMessage(const std::string& body, std::string& cipher) override;
    bool decryptMessage(const std::string& answerFrame, std::string& body) override;
    bool connect() override;
    bool sendReceive(const std::string& request, std::string& answerFrame) override;
    std::string getRupp();
    std::string getMerchant();

    // Appends "X", 15 - strlen(src) zeros and src to the text in dst; 1.
    static int CreateRUPP(const char* src, char* dst);
    // The same into dst of capacity bytes: 1 when the identifier was appended whole, else 0
    // with dst untouched.
    static int CreateRUPP(const char* src, char* dst, std::size_t capacity);
    // "X", 15 - strlen(src) zeros (none when src is longer) and src.
    static std::string ruppOf(const char* src);
    // Enciphers the body of a record (everything after its strlen(type) + 23 head bytes) under
    // the link key of terminalId into out, head copied clear; *outLen = len + padding. out holds at
    // least len + 8 bytes. 0 when terminalId is shorter than 16 or the body is empty or too long.
    int CifraMsg(char* type, char* terminalId, unsigned char* msg, int len, unsigned char* out,
                 int* outLen);
    // Writes the clear head (strlen(type) + 22 bytes) and the deciphered body of an answer
    // frame into out (zeroed by the caller, kAnswerTextBuffer bytes). 0 when terminalId is shorter
    // than 16, the type longer than 24, the body longer than kAnswerBodyMax or not deciphered.
    int DeCifraMsg(char* type, char* terminalId, unsigned char* frame, int frameLen,
                   unsigned char* out);
    // Single DES, ECB, zero padding, upper-case hexadecimal (the message ciphers' functions).
    static int Crypt_EMV(char* plain, int len, char* hexKey, char* out);
    static int Crypt_EMV(char* plain, char* hexKey, char* out);
    static int DeCrypt_EMV(char* hex, char* hexKey, char* out);
    // 2n lower-case digits, high digit first, no terminator; returns out.
    static const char* char_to_hex(unsigned char* bytes, char* out, int n);
    static const void* hex_to_char1(char* hex, unsigned char* out);

    // Builds the request frame of the record in work (kRecordBuffer bytes; an enciphered record
    // gets "****" in place of its head's "***" there) into frame (kFrameBuffer bytes); *frameLen
    // is its size with the check digits. The length placeholder is replaced in the record's head
    // only (its third field); the data travel as stored. false when the record cannot be
    // enciphered.
    bool buildRequestFrame(char* work, char* type, char* terminalId, char* frame, int* frameLen);

    // Reads the deciphered answer text: outcome (field 4), payload kind (field 7) and payload
    // (field 8) into result (512 bytes); a card-range file replaces Ranghi.ini and is
    // acknowledged. frame/frameLen is the answer as received (check value at its end). Appends
    // "OK" or "KO" to outcome (3 bytes, empty). 1 when the outcome is "OK".
    int ParseMsgIn(char* text, int textLen, char* frame, int frameLen, char* outcome, char* result);
    // Replaces Ranghi.ini by text as a whole (a temporary file renamed over it); 1 on success,
    // 0 with the old file in place.
    int SaveRanghiData(char* text);
    // Sends the 28-byte status record on the open connection and closes it; 1.
    int SendStatus_RanghiFile();
    // The status record that acknowledges a card-range file: "SSA;", the identifier ruppOf
    // makes of versionDigits and ";004;OK;".
    static std::string rangesStatusRecord(const char* versionDigits);
    // Stores a notification, sealed (log/SealedText.h), whole: in T_Pending_Transactions when the
    // link frames it (fitsTheLink), else in T_Set_Aside_Transactions with the reason "record
    // over 4999 characters" and an ERROR line naming it, where nothing sends it; in the day file
    // when that table cannot take it or anything in the store fails, an exception included
    // (none leaves it). 1 when it landed somewhere.
    int SaveFailMsgToDB(char* text);
    // The length of record as the link enciphers it: an enciphered record's length placeholder
    // "***" goes as "****".
    static std::size_t framedLength(const std::string& record);
    // True when the link frames record and sends it: at most kRecordMax characters as framed
    // (framedLength); a longer one is set aside by the store, never sent.
    static bool fitsTheLink(const std::string& record);
    // Appends text, sealed unless it is already, to "<Y>-<M>-<D>_TX_file.log"; 0 on success, 1
    // on failure, an exception included (none leaves it).
    int SaveFailMsgToFile(char* text);
    // Frames and sends one notification record, evaluates the answer and stores the record
    // when delivery failed and saveOnFail is set. result (at least 512 bytes, cleared by the
    // caller) receives the payload. 1 when the host answered "OK".
    int sendTransactions(const std::string& msg, bool saveOnFail, char* result);
    // How one exchange of a notification ended, classed where the link found it.
    enum class Delivery {
        Delivered,   // the host answered "OK"
        Refused,     // the host read the record and did not take it: refused, a bad or cut
                     // answer, the connection closed or reset by the host; or a record the
                     // link cannot frame
        Unanswered,  // the host took the record and sent not a byte back within the receive wait
        HostDown,    // the host never read it: no connection (no such name, refused, the
                     // connect timed out) or the send timed out
    };
    // sendTransactions with the way the exchange ended (the resend of stored rows reads it).
    Delivery sendRecord(const std::string& msg, bool saveOnFail, char* result);
    // What a failed send of kind errorCode says of the record: a time-out is a host that takes
    // no bytes (down); any other failure (the peer closed or reset the connection) this
    // exchange's own.
    static Delivery sendFailure(int errorCode);
    int storeBusyTimeout() const { return storeBusyTimeoutMs; }
    // The logger the link writes its lines to (null: none).
    Log::ILogger* linkLogger() const { return logger.get(); }

  private:
    // Frames the record, exchanges it with the host and evaluates the answer.
    Delivery exchangeRecord(char* work, char* type, char* terminalId, char* result);
    // How one send-and-receive ended: what inviaRicevi returns, and how the record fared when
    // it failed or the answer read (whole or not) is no valid "OK".
    struct Exchanged {
        int result;
        Delivery failedAs;
    };
    Exchanged exchange(char* msg, unsigned len, char* rx, unsigned rxCapacity, unsigned* rxLen,
                       int noReceive, int noSend, int timeoutSec, char* type, int closeAfter);
    FramedReceive::Result receiveAnswer(char* rx, unsigned rxCapacity, int timeoutSec,
                                        const char* type);
    void say(int level, const std::string& text);
    void logSocketError(int level, const std::string& prefix, int kind, const std::string& text);

    std::string ip;
    int port;
    int receiveWaitSec = RECEIVE_WAIT_SEC;
    int storeBusyTimeoutMs = STORE_BUSY_TIMEOUT_MS;
    std::string libVersionDigits;
    my_unique_ptr<PACC::Socket::TCP> socket;
    my_unique_ptr<PACC::Socket::Address> address;
    std::shared_ptr<Log::ILogger> logger;
};

// Free functions of the link's unit.
const char* hex_to_char(char* hex, char* out);
char* itoa(int value, char* buf, int base);
bool contains(char* text, const char* pattern);

}  // namespace Server
