// kelsid's terminal driver: the one object through which the PIN pad worker talks to the
// payment terminal, over a serial line or a TCP connection as TIPO_SCAMBIO_IMPORTO says. It
// opens and closes the link, writes frames, receives answers whose length it learns while
// reading, checks and acknowledges frames, and asks for the last outcome when a payment answer
// does not come. Every method runs on the PIN pad worker; the driver takes no lock.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "base/SmartPtr.h"
#include "kelsid/driver/EndRule.h"
#include "kelsid/driver/NotificationRecord.h"
#include "kelsid/driver/ReceiveRules.h"
#include "serial/SerialName.h"

class Serial;
namespace PACC {
namespace Socket {
class TCP;
class Address;
class Exception;
}  // namespace Socket
}  // namespace PACC
namespace Server {
class Ssa;
}  // namespace Server

// The port number written after the three letters of SERIALE, minus 1 (0 for COM1); set once
// when the PIN pad worker starts.
extern int SerialPortValue;

class Port232 {
  public:
    static constexpr std::size_t TEXT_BUFFER_SIZE = 8000;
    // First tag of the driver's information lines (the second is the function's name).
    static constexpr char LOG_UNIT[] = "[fz_pinpadthread]";

    // Receive status numbers (AttendiDati's status, RiceviPOS's result).
    static constexpr int STATUS_SERIAL_TIMEOUT = -57;
    static constexpr int STATUS_SOCKET_TIMEOUT = 10;
    static constexpr int STATUS_CONNECTION_LOST = -56;
    static constexpr int STATUS_SIGNATURE = -5;  // a signature record was handed on

    // Link settings the PIN pad worker and the last-outcome retry use.
    static constexpr int POS_CONNECT_MS = 10000;
    static constexpr int POS_RECEIVE_SECONDS = 500;
    static constexpr int POS_UNUSED_ARGUMENT = 10;
    static constexpr int ACK_WAIT_SECONDS = 3;
    static constexpr int MAX_SERIAL_PORT_VALUE = SerialName::MAX_PORT_VALUE;

    // Creates the serial port object (closed) and takes the SSA link of the payment INI.
    Port232();
    virtual ~Port232();
    Port232(const Port232&) = delete;
    Port232& operator=(const Port232&) = delete;

    // --- Serial channel ---
    // SerialPortValue of a SERIALE text: the number after its first three characters (leading
    // digits, none read as 0) minus 1.
    static int serialPortValueOf(const char* seriale);
    // Opens the device that the first three letters of name choose (USB: ttyUSB<number>, ACM:
    // ttyACM<number> at 115200 baud; anything else ttyS<number> at 9600 baud) in the device
    // directory, closing the port open before. Returns the descriptor, negative on failure.
    int Open_new(const char* name, const char* number, int* unused);
    // ttyS<number> at 9600 baud, with the same bookkeeping.
    int Open(const char* number, int* unused);
    // The serial line of SERIAL_PORT and SerialPortValue, when the value lies in 0..99 (else
    // nothing is opened); 0 after a failed opening (logged), 1 otherwise.
    int openConfiguredSerial();
    // Reads what is waiting, at most length bytes, into buffer (length + 1 characters: a NUL
    // follows the bytes). The count, 0 when nothing waits, -1 when the port is not open.
    int GetBuffer(char* buffer, int length, int* unused);
    static void Sleep(int ms);

    // --- Ethernet channel ---
    // A new connection to ip:port within connectMs, receive time-out receiveSeconds, send
    // time-out 5 s, receive buffer of 1 byte; the connection before is closed and released.
    // 1, or 0 after logging the failure.
    int ConnettiPOS(const char* ip, int port, int connectMs, int receiveSeconds, int unused);
    // ConnettiPOS to IP_POS:port with the worker's time-outs; 0 after a failure (logged).
    int openConfiguredPos(int port);
    int CloseSocketPOS();
    int SendMessagePosEthernet(const char* data, int length);
    // One receive of a single byte into buffer[0]: 1 with *received set; 0 on a socket error
    // (the receive time-out included) and -56 for a closed connection or a bad socket, with
    // *received unwritten. keepTimeout 0 first sets the receive time-out to timeoutSeconds.
    int RiceviPOS(char* buffer, int* received, int timeoutSeconds, int keepTimeout);

    // --- Either channel ---
    // Writes length bytes: 1 when all of them went out; 0 otherwise and on an unknown link.
    int PutDati(const char* data, int length);
    // PutDati on the serial descriptor given, which must be the driver's open one.
    int PutDati_v2(const char* data, int length, int descriptor);
    // Closes the terminal connection (ETHERNET) or the serial port (any other link); 1.
    int Close();

    // Receives one terminal answer into buffer (capacity bytes; at most capacity - 1 bytes are
    // stored, followed by a NUL): first expected bytes, lengthened from the answer's length
    // fields for op, within timeoutSeconds. 1 when the receive ended (complete, full or timed
    // out), -5 when a signature record was handed on (*received unwritten), 0 when the
    // last-outcome retry ran instead (its answer in buffer).
    int AttendiDati(int op, int expected, int timeoutSeconds, char* buffer, std::size_t capacity,
                    int* received);
    // The Castles exchange's receive: on RS232 without length rules, polling descriptor.
    int AttendiDati_v2(int op, int expected, int timeoutSeconds, char* buffer, std::size_t capacity,
                       int* received, int descriptor);
    // Reopens the link, asks the terminal for the outcome of its last transaction and receives
    // it (payment rules, expected bytes, 5 s) into buffer. Always 0.
    int ConnectAndGetLastResponse(int expected, int unused, char* buffer, std::size_t capacity,
                                  int* received);
    // The last-outcome request (25 bytes) into frame (capacity bytes); its length, 0 when it
    // does not fit.
    static int BuildMessagePosGetLastEsito(unsigned char* frame, std::size_t capacity);

    // The answer parser of the Ingenico family: checks and reads the received frame (length
    // bytes) of operation op, appends the converted receipt to the text buffer, puts the
    // amount answer to send next into answerFrame (answerCapacity bytes) with its length as
    // decimal text in answerLength (ANSWER_LENGTH_SIZE), the outcome ("00", "01") into outcome
    // (OUTCOME_SIZE) and the notification record into record (recordCapacity). 1 when the
    // answer is usable, 0 when not; an answer whose declared lengths reach past its ETX or past
    // the place its parts go to is not usable.
    int scomponiMsgInIngenico(int op, const char* frame, int length, char* answerFrame,
                              std::size_t answerCapacity, char* answerLength, char* outcome,
                              char* record, std::size_t recordCapacity);
    // --- Gemalto answers ---
    // The answer parser of Gemalto terminals (payments, reversals, totals and closings): as
    // scomponiMsgInIngenico, without a notification record. A receipt whose declared length
    // reaches past the ETX or past GEMALTO_RECEIPT_BYTES_SIZE - 1 bytes makes the answer
    // unusable.
    int scomponiMsgInGemalto(int op, const char* frame, int length, char* answerFrame,
                             std::size_t answerCapacity, char* answerLength, char* outcome);
    static constexpr std::size_t GEMALTO_RECEIPT_BYTES_SIZE = 2000;

    // The reprint exchange: sends request (length bytes), receives and parses the reprint
    // answer of operation op. The parser's result, or 0 when the exchange failed before it.
    int ReceiveReceipt_Message_From_POS(const char* request, int length, int op);
    static constexpr std::size_t ANSWER_LENGTH_SIZE = 4;
    static constexpr std::size_t OUTCOME_SIZE = 3;
    // Where the parser's parts go: a payment, reversal, totals or closing receipt as received
    // (its declared length at most RECEIPT_BYTES_SIZE - 1), a reprinted one, the converted
    // text, and the outcome text of a meal voucher and of a celiac voucher.
    static constexpr std::size_t RECEIPT_BYTES_SIZE = 8000;
    static constexpr std::size_t REPRINT_BYTES_SIZE = 2000;
    static constexpr std::size_t CONVERTED_SIZE = 8000;
    static constexpr std::size_t MEAL_VOUCHER_TEXT_SIZE = 2048;
    static constexpr std::size_t CELIAC_TEXT_SIZE = 3048;
    // The reprint exchange receives its answer into this many bytes.
    static constexpr std::size_t REPRINT_ANSWER_SIZE = 10000;

    // --- Receipts, failure texts, records and amount answers over kelsid's values ---
    // The receipt bytes (receiptLen of them, a NUL ends them earlier) of the configured
    // terminal type converted with the GRASSETTO and NORMALE markers and appended to out
    // (capacity bytes): 1 when all of it fitted, else 0 with out holding what did.
    static int EstraiScontrino(const char* receipt, std::size_t receiptLen, char* out,
                               std::size_t capacity);
    // The failure text of operation code with message into out (capacity bytes): 1, or 0 with
    // out empty when it does not fit.
    static int compilaMsgErroreGemOrv(const char* message, char* out, std::size_t capacity,
                                      int code);
    // Notification records with SSA_NOTIFICATIONS, VERSSION_SSA, TransID_SSA and
    // tmp_TRANS_IDENT_SSA, appended whole to out (capacity bytes) or not at all.
    static int BuildiBrevicartMsg(const NotificationRecord::Payment& payment,
                                  const NotificationRecord::Answer& frame, const char* receipt,
                                  char* out, std::size_t capacity);
    static int BuildiBrevicartMsgWithOutScontrino(const NotificationRecord::Payment& payment,
                                                  char* out, std::size_t capacity);
    static int BuildiBrevicartMsgChiTot(const NotificationRecord::Totals& totals,
                                        const NotificationRecord::Answer& frame, int receiptLength,
                                        char* out, std::size_t capacity);
    // The amount answer of a payment (op 3) for terminalId with transactionId, over importo
    // and the amount settings, into frame (capacity bytes, emptied first) with its length as
    // decimal text in lengthText (lengthSize bytes); importo goes into _importo.txt. The
    // Ingenico family's answer first keeps transactionId in TransID_SSA; the Gemalto answer
    // then awaits 35 bytes within Tmo_Pagamento seconds. 1, also for another op (frame left
    // empty); 0, frame empty, _importo.txt and the await untouched, when it does not fit.
    static int creaMsgOperazioniINGENICO2(int op, const char* terminalId, long transactionId,
                                          char* frame, std::size_t capacity, char* lengthText,
                                          std::size_t lengthSize);
    static int creaMsgOperazioniGEMALTO2(int op, const char* terminalId, long transactionId,
                                         char* frame, std::size_t capacity, char* lengthText,
                                         std::size_t lengthSize);

    // Log name of an operation number ("NA" for an unknown one).
    static const char* GetCallName(int op);
    // In debug mode, appends " 0x<hex>" for each of the first 100 of length bytes to the text
    // buffer; otherwise nothing. The label is not used.
    void pinpad_loggahex(const char* label, const unsigned char* data, int length);

    // Start of a terminal operation: the worker calls it before the first exchange; empties
    // the text buffer and forgets the last merchant-server outcome.
    void beginOperation();
    // The text into which the answer parsers put the converted receipt (TEXT_BUFFER_SIZE bytes).
    char* getTextBuffer() { return textBuffer; }
    const char* getTextBuffer() const { return textBuffer; }
    // Appends len bytes of text to the text buffer as far as they fit (it keeps at most
    // TEXT_BUFFER_SIZE - 1 characters); returns the bytes appended.
    std::size_t appendText(const char* text, std::size_t len);

    // The SSA notification link taken at construction; null when the payment INI gave none.
    Server::Ssa* getSsaLink() const { return ssa.get(); }
    int getSerialHandle() const { return serialHandle; }
    int hasOpenFailed() const { return openFailed; }

    // --- Frame check and acknowledged exchange ---
    // 1 when the received frame of length bytes is accepted (a wrong LRC passes in a frame
    // longer than 13 bytes), else 0. op is not used.
    int verificaMsg(const char* frame, int length, int op);
    // Send ACK / NAK on the link; 1 whatever the send gave.
    int inviaACK_Gemalto_Telium();
    int inviaNACK_Gemalto_Telium();
    // Writes the frame (length bytes) and waits ackSeconds for the terminal's ACK, up to 3
    // times. 1 when acknowledged, else 0. answer (answerCapacity bytes, at least 8) receives
    // what came in place of the ACK.
    int inviaRiceviRS232_Gemalto_Telium(int op, const char* frame, int length, char* answer,
                                        std::size_t answerCapacity, int ackSeconds);

    // --- Text helpers ---
    // In-place replacement of every pattern by replacement in text (capacity bytes): 0 with
    // text unchanged for a text over 1999 characters or a result that does not fit; else 1.
    static int PelReplace(char* text, std::size_t capacity, const char* pattern,
                          const char* replacement);
    // count characters of source from start into dest (destSize bytes), cut to fit and
    // terminated; source must hold start + count characters. Returns the characters copied.
    static std::size_t Mid(char* dest, std::size_t destSize, const char* source, int start,
                           int count);
    // source without leading and trailing white space into dest, cut to destSize - 1
    // characters; the characters copied (1 for an empty result, 0 for destSize 0).
    static std::size_t trimwhitespace(char* dest, std::size_t destSize, const char* source);
    // 0x7F folded with exclusive-or over the first length bytes.
    static unsigned char CalcolaLRC(const unsigned char* data, int length);

    // --- SSA host link ---
    // The driver's own connection to the SSA host (BMP uploads and their reports, the
    // card-range status, merchant-server payments): one exchange per connection, frames of
    //   type ";" identifier (16) ";" total length (3 digits) ";" body, check digits (2)
    // whose clear header is strlen(type) + 22 bytes. Only the PIN pad worker uses it.
    static constexpr long HOST_CONNECT_MS = 5000;   // what the uploads give ConnettiHost
    static constexpr int HOST_RECEIVE_SECONDS = 6;  // time-outs of the connected socket
    static constexpr int HOST_SEND_SECONDS = 5;
    static constexpr int HOST_MAX_RECEIVES = 5;            // receives of one answer
    static constexpr int HOST_SEND_CHUNK = 512;            // chunks of a BMP upload's send
    static constexpr int HOST_FRAME_LIMIT = 1000;          // a frame is shorter (3 length digits)
    static constexpr std::size_t HOST_TYPE_MAX = 24;       // longest frame type
    static constexpr std::size_t HOST_HEAD_EXTRA = 22;     // header = strlen(type) + this
    static constexpr std::size_t HOST_LENGTH_OFFSET = 18;  // length digits after the type
    static constexpr std::size_t HOST_LENGTH_DIGITS = 3;
    static constexpr std::size_t HOST_CHECK_DIGITS = 2;
    static constexpr std::size_t RUPP_SIZE = 17;  // CreateRUPP's identifier and its NUL
    // Sizes of ParseMsgIn's outputs: the outcome text and the card-range output.
    static constexpr std::size_t HOST_OUTCOME_SIZE = 3;
    static constexpr std::size_t HOST_RANGES_SIZE = 512;

    // Opens a new host connection (it replaces the one before) to address:port within
    // timeoutMs; the connected socket gets a receive time-out of 6 s and a send time-out of 5 s.
    // 1, or 0 after logging the failure.
    int ConnettiHost(long timeoutMs, const char* address, int port);
    // Closes the host connection; closing a closed one does nothing. 1, 0 when the close failed.
    int CloseSocket();
    // The general exchange: sends frameLen bytes of frame (unless skipSend), then, unless
    // sendOnly, reads the answer into answer (answerCapacity bytes: at most answerCapacity - 1
    // bytes are kept, then a NUL) with at most 5 receives, each after a wait of at most
    // waitSeconds, until the total announced at offset strlen(type) + 18 is in; *answerLen gets
    // the bytes kept. An answer longer than the buffer is cut (logged). No answer in time: the
    // connection is closed, 1 with what arrived. closeAfter closes the connection at the end.
    // 0 after a send or receive failure (logged, connection closed).
    int inviaRicevi(const char* frame, unsigned int frameLen, char* answer,
                    std::size_t answerCapacity, unsigned int* answerLen, int sendOnly, int skipSend,
                    int waitSeconds, const char* type, int closeAfter);
    // The exchange of a BMP upload: as inviaRicevi, the frame sent in chunks of 512 bytes, the
    // total read from the answer's third ';' field (at most 4 characters), and the connection
    // left open after a complete answer (the caller closes it).
    int inviaRiceviBMP(const char* frame, char* answer, std::size_t answerCapacity, int frameLen,
                       const char* type, int* answerLen, int waitSeconds);

    // Copies the header (strlen(type) + 22 bytes) of the len-byte frame plain unchanged into
    // out (outCapacity bytes) and places behind it the single-DES cipher of the body under the
    // message key of terminalId; *outLen = len + the body's padding to whole blocks. 0, with
    // *outLen untouched, when terminalId has fewer than 16 characters, the body is empty, the
    // frame would reach 1000 bytes with its check digits, or out is too small.
    static int CifraMsg(const char* type, const char* terminalId, const unsigned char* plain,
                        int len, unsigned char* out, std::size_t outCapacity, int* outLen);
    // Writes the clear header of the answer (answerLen bytes) to a request of type, then its
    // body deciphered under the message key of terminalId up to the first zero byte, then a
    // NUL, into out (outCapacity bytes; answerLen + 8 always suffice). 0, out untouched, when
    // terminalId has fewer than 16 characters, the type more than 24, the answer fewer than
    // header + 2 bytes, the body does not decipher or the clear answer does not fit.
    static int DeCifraMsg(const char* type, const char* terminalId, const unsigned char* answer,
                          int answerLen, unsigned char* out, std::size_t outCapacity);
    // DeCifraMsg under the BMP answer key (terminalId must still have 16 characters).
    static int DeCifraMsgBMP(const char* type, const char* terminalId, const unsigned char* answer,
                             int answerLen, unsigned char* out, std::size_t outCapacity);
    // Writes the n bytes as 2n lower-case digits into out, without terminator: 2n, or 0 with
    // nothing written when they do not fit outCapacity.
    static int char_to_hex(const unsigned char* bytes, char* out, std::size_t outCapacity, int n);
    // Turns the digit pairs of hex (either case; upper-case digits are lowered in place) into
    // bytes of out: out, or an empty text at the first character that is no digit or when the
    // bytes would not fit outCapacity (nothing written then).
    static const unsigned char* hex_to_char1(char* hex, unsigned char* out,
                                             std::size_t outCapacity);
    // Ends a frame of len bytes (its body enciphered or clear) in frame (capacity bytes): len +
    // 2 as 3 digits over the length placeholder at strlen(type) + 18, the 2 check digits of the
    // len bytes behind them and a NUL. The frame's total length, or 0, frame untouched, when it
    // would reach 1000 bytes or not fit.
    static int finishFrame(const char* type, unsigned char* frame, int len, std::size_t capacity);
    // Appends the 16-character terminal identifier of versionDigits ("X", zeros, the digits) to
    // the text in dst (capacity bytes): 1, or 0 with dst untouched when it does not fit.
    static int CreateRUPP(const char* versionDigits, char* dst, std::size_t capacity);

    // Reads a deciphered answer (clear, clearLen characters, terminated) with its raw bytes (raw,
    // rawLen, the check digits last): appends "OK" / "KO" to outcome (outcomeCapacity bytes,
    // HOST_OUTCOME_SIZE enough) and puts field 8 of a "RANGHI_CODE" or "RANGHI_FILE" answer into
    // ranges (rangesCapacity, HOST_RANGES_SIZE enough). A card-range file read whole under
    // matching check digits replaces Ranghi.ini and is acknowledged on the answer's connection,
    // whatever the outcome. 1 when the outcome is "OK", else 0.
    int ParseMsgIn(const char* clear, int clearLen, const char* raw, int rawLen, char* outcome,
                   std::size_t outcomeCapacity, char* ranges, std::size_t rangesCapacity);
    // Replaces Ranghi.ini of the working directory with text as a whole (temporary file and
    // rename): 1, or 0 with the old file in place.
    static int SaveRanghiData(const char* text);
    // Sends "SSA;" + the identifier of VERSSION_SSA + ";004;OK;" on the host connection and
    // closes it; 1 whatever the send gave.
    int SendStatus_RanghiFile();
    // The terminal id of the upload reports into termid (capacity bytes, TERMID_SIZE enough):
    // the first line of _termid.txt in the working directory, cut to 8 characters, or, without
    // that file, field 4 of the first 149 characters of record (at most 8). 1.
    static int ExtractTermid(const char* record, char* termid, std::size_t capacity);
    // Logs a socket failure as "Socket ErrCode:%d ErrDesc:%s".
    static void logSocketError(const PACC::Socket::Exception& e);

    // --- Merchant server: fidelity-card (DTP) and advanced payments ---
    // Frames of type MERCHANT_MARKER on the SSA host link, one connection per request (to
    // IP_SSA_SERVER:PORT_SSA_SERVER within MERCHANT_CONNECT_MS). Every run stores its receipt
    // first and leaves its final state and error code for the worker (merchantOutcome()).
    static constexpr char MERCHANT_MARKER[] = "PEL-!-ZQLV.LIBR";
    static constexpr long MERCHANT_CONNECT_MS = 5000;
    static constexpr int MERCHANT_WAIT_SECONDS = 60;  // answer wait of DTP requests and reversals
    static constexpr std::size_t MERCHANT_FRAME_SIZE = 5000;   // request and deciphered answer
    static constexpr std::size_t MERCHANT_ANSWER_SIZE = 2000;  // received answer
    static constexpr std::size_t MERCHANT_ERROR_SIZE = 500;
    static constexpr std::size_t MERCHANT_RECEIPT_SIZE = 1024;
    static constexpr std::size_t MERCHANT_RESULT_SIZE = 2048;
    static constexpr std::size_t MERCHANT_FIELD_SIZE = 50;   // card, description of a PGD
    static constexpr std::size_t TRANSACTION_ID_SIZE = 150;  // composed transaction id
    static constexpr std::size_t DESCRIPTION_SIZE = 256;     // a description once completed
    static constexpr std::size_t FREE_FIELD_SIZE = 512;      // free fields A and B
    static constexpr std::size_t QR_FRAME_SIZE = 1024;
    // Operation numbers of the request builders besides the pay types.
    static constexpr int MERCHANT_PAYMENT = 0;
    static constexpr int MERCHANT_STATUS = 1;
    static constexpr int MERCHANT_REVERSAL = -333;
    static constexpr int MERCHANT_RESULT = -70;

    // The fidelity-card payment of a PGD request: the request, the status polling of a payment
    // still to confirm, the receipt and the outcome. The description (descriptionCapacity
    // bytes) gets the default text when empty. 1 when the payment is settled, else 0.
    int pagamentoDTP(long amount, const char* transactionId, const char* card, char* description,
                     std::size_t descriptionCapacity);
    // The frame of a request with the eight-field body into out (outCapacity bytes): its
    // length, or 0 when the body cannot be enciphered (terminal id shorter than 16 characters,
    // a frame the three length digits cannot announce, out too small). description
    // (descriptionCapacity bytes) is completed in place for the operation, cut to fit.
    static int BuildMessageDTP(long amount, int operation, const char* transactionId,
                               const char* card, char* description, std::size_t descriptionCapacity,
                               const char* terminalId, unsigned char* out, std::size_t outCapacity,
                               const char* marker, const char* rupp, const char* payType);
    // A new connection to the merchant server (it replaces the host connection before): receive
    // time-out TMO_PAGAMENTO_ADV, send time-out 5 s. 1, or 0 after logging the failure.
    int ConnettiHostDTP(long connectMs, const char* ip, int port);
    // 1 when the answer (length bytes) starts with marker and ends with its right check digits;
    // else 0 with the reason in errorText (errorCapacity bytes).
    static int VerifyMsgDTP(const char* answer, int length, const char* marker, char* errorText,
                            std::size_t errorCapacity);
    // Polls the status of a payment still to confirm until it is settled (a settled answer is
    // taken whenever it came), a pending answer comes once the time limit Tmo_PagamentoDTP has
    // passed, or a cycle fails. text (textCapacity bytes) gets the message
    // for the cash register or a failure receipt; errorText the reason of a failed check. 1
    // when the final outcome is "OK".
    int GetStatusPaymentDTP(long amount, const char* terminalId, const char* transactionId,
                            const char* card, const char* description, char* text,
                            std::size_t textCapacity, char* errorText, std::size_t errorCapacity);

    // The PAD, SAD and PAR requests, from the request text.
    void pagamentoADV(const char* request);
    void stornoADV(const char* request);
    void pagamentoADVResultRetrieve(const char* request);
    // The advanced payment: 1 when paid or left waiting for the cash register, the QR
    // display's result when the terminal shows the code, 0 on failure or refusal.
    int pagamentoAdvancedInternal(long amount, const char* card, const char* freeA,
                                  const char* freeB, int payType);
    // The reversal of an advanced payment (spare goes nowhere): 1 when accepted.
    int stornoAdvancedPayInternal(long amount, const char* card, const char* reference,
                                  const char* spare, int payType);
    // One result request for paymentId: the answer text or a failure receipt into result
    // (resultCapacity bytes); 1 when the outcome is "OK".
    int pagamentoADVgetResult(long amount, const char* paymentId, const char* freeA,
                              const char* freeB, int payType, char* result,
                              std::size_t resultCapacity);
    // The frame of an advanced request with the ten-field body (as BuildMessageDTP).
    static int BuildMessageADV(long amount, int operation, const char* reference, const char* card,
                               char* description, std::size_t descriptionCapacity,
                               const char* qrFlag, const char* rupp, const char* marker,
                               unsigned char* out, std::size_t outCapacity, const char* payTypeText,
                               const char* freeA, const char* freeB);
    // Shows the QR code of the answer text on the terminal, asks the merchant server for the
    // result and shows it. 0 when the terminal link did not open or the terminal did not
    // acknowledge the QR code, else 1. receipt (receiptCapacity bytes) is not used.
    int ManageQrCodeTransaction(const char* text, long amount, const char* card, char* receipt,
                                std::size_t receiptCapacity, const char* freeA, const char* freeB,
                                int payType);
    // The terminal frames of the QR display into frame (capacity bytes): their length, 0 when
    // they do not fit.
    static int BuildShowQrCodeMessagePos(const char* qrData, unsigned char* frame,
                                         std::size_t capacity);
    static int BuildShowQrCodeResultPos(const char* outcome, const char* description,
                                        unsigned char* frame, std::size_t capacity);
    // The pay type's name in the log lines.
    static const char* MapOperationType_adv(int payType);
    // Base64 text in decoded into out (capacity bytes, a NUL after the bytes): the bytes.
    static int Base64decode(char* out, std::size_t capacity, const char* in);

    // The state and error code the last merchant-server run ended with (its receipt is stored
    // already); not set before the first run.
    const EndRule::Outcome& merchantOutcome() const { return merchantOutcome_; }

    // --- BMP records ---
    // The BMP record a VERIFONE_VX terminal starts during a payment: the bytes already received
    // (the three of "SIG") and their count. Waits for the rest; a record whose check digits are
    // right is stored in T_Pending_BMP and then answered ACK; wrong check digits, or a record
    // the database does not take, get NAK; nothing more received gets no answer. 1.
    int ReceiveBMP_Message(const char* bytes, int count);
    // The record that a payment answer announces (BMP flag '1' at offset 33, code 'P' at 10):
    // waits for it and answers it as above. Any other answer causes no wait. op is not used. 1.
    int ReceiveBMP_Message_From_POS(const char* answer, int op);
    // Waits on the link TIPO_SCAMBIO_IMPORTO names (the socket on ETHERNET, the serial line
    // otherwise) for the bytes of a record, before of which came earlier: first expected bytes
    // in all, then the total the record announces, within timeoutSeconds. Stores them into out
    // (capacity bytes: at most capacity - 1 bytes, a NUL after them) and stops when it is full.
    // The bytes received in this call.
    int AttendiDati_BMP_GLOBAL(int expected, int timeoutSeconds, char* out, std::size_t capacity,
                               int before);
    int AttendiDati_BMP_RS232(int expected, int timeoutSeconds, char* out, std::size_t capacity,
                              int before);
    int AttendiDati_BMP_ETHERNET(int expected, int timeoutSeconds, char* out, std::size_t capacity,
                                 int before);
    // 1 when the last two characters of the record (length bytes) are "%02d" of CalcolaMac over
    // the bytes before them, else 0.
    int verificaMsg_BMP(const char* record, int length);
    // Stores the record text (length bytes, a NUL ends it earlier) with its length as a new row
    // of T_Pending_BMP, creating the table when it is missing. 1 when stored; 0 when the
    // database refused it (logged).
    int SaveBMPToDB(const char* record, int length);

    // The upload reports: before the records (the rows found) and after them (the records
    // the host accepted).
    static constexpr int BMP_REPORT_BEFORE = 0;
    static constexpr int BMP_REPORT_AFTER = 1;
    // The upload run at the end of a closing, with SSA_NOTIFICATIONS 1: reads every row of
    // T_Pending_BMP and closes the database; sends the report before the records, each row in
    // ID order and the report after them, each on a connection of its own. A row the host
    // accepted is deleted right after its answer, the database opened again for it; a row the
    // host did not accept stays for the next closing. An empty table sends nothing. Before each
    // record and before the report after them, betweenExchanges runs (when set): the sender lets
    // the notifications stored meanwhile go first. 1 when the run went through; 0 when
    // SSA_NOTIFICATIONS is 0 or a database error ended it (logged: the rows not yet deleted
    // are sent again next time).
    int SendFailBMPMsg(const std::function<void()>& betweenExchanges = {});
    // Sends the upload report of kind with count and the terminal id termid; the report before
    // the records only when count is above 0. 1.
    int UploadReportBMP(int count, int kind, const char* termid);
    // Sends one frame (a stored record or an upload report, length bytes) to IP_SSA_SERVER:
    // PORT_SSA_SERVER on a connection of its own and reads the answer under the BMP answer key;
    // a card-range answer puts its field 8 into ranges (rangesCapacity bytes) and may replace
    // Ranghi.ini. 1 when the host accepted the frame ("OK"), else 0.
    int sendBMPTransactions(const char* frame, int length, char* ranges,
                            std::size_t rangesCapacity);

    // --- Castles terminals ---
    // One CB2 request and its answer: frameHex (frameHexLength upper-case hexadecimal
    // characters) goes out as bytes with its check byte on descriptor (the driver's open serial
    // line; the terminal's socket over ETHERNET); the answer comes back as lower-case
    // hexadecimal text in answerHex (answerCapacity characters) with its length in
    // *answerHexLength. 1 when an answer came (also with a wrong check byte: "011" appended to
    // errorCode); 0 with "009" appended when the request did not go out, no 3-byte head came, or
    // the announced answer would not fit answerHex. Missing item bytes stay 0.
    int SendReceive_Castles(int op, const char* frameHex, int frameHexLength, char* answerHex,
                            std::size_t answerCapacity, int* answerHexLength, int timeoutSeconds,
                            int descriptor, char* errorCode, std::size_t errorCapacity);

  private:
    struct Reception;
    enum class ByteResult { More, Ended, Signature };
    enum class AckChannel { Serial, Ethernet };
    // How a receive loop ended: its target ended it (a complete answer, a full buffer), a
    // signature record was handed on, the time ran out, the connection was lost.
    enum class LoopEnd { Ended, Signature, TimedOut, Lost };
    // Where a receive loop puts each byte and what it makes of it.
    class ByteTarget {
      public:
        virtual ~ByteTarget() = default;
        virtual char* slot() = 0;        // the place of the next byte
        virtual ByteResult take() = 0;   // the byte at slot() has arrived
        virtual bool empty() const = 0;  // nothing taken yet
    };

    // Receives of AttendiDati and AttendiDati_v2 (status: -57 on a serial time-out; each
    // socket receive's result, 10 on a time-out).
    int AttendiDatiInternal(int op, int expected, int timeoutSeconds, char* buffer,
                            std::size_t capacity, int* received, int* status);
    int AttendiDatiEthernet(int op, int expected, int timeoutSeconds, char* buffer,
                            std::size_t capacity, int* received, int* status);
    int AttendiDatiInternal_v2(int op, int expected, int timeoutSeconds, char* buffer,
                               std::size_t capacity, int* received, int* status, int descriptor);
    // The receive the link type calls for (serial or socket), without the retry.
    int receiveOnLink(int op, int expected, int timeoutSeconds, char* buffer, std::size_t capacity,
                      int* received, int* status);
    // A receive of op over channel into buffer (capacity bytes), awaiting expected bytes first.
    Reception startReception(int op, ReceiveRules::Channel channel, int expected, char* buffer,
                             std::size_t capacity, const char* tag);
    int serialReceive(Reception& reception, int timeoutSeconds, int descriptor, int* status);
    static int reportReceived(int result, const Reception& reception, int* received);
    int socketReceive(Reception& reception, int timeoutSeconds, int* status);
    // The byte-by-byte loops under every receive: the serial one polls descriptor, the socket
    // one receives on the terminal connection (pausing idleMs while nothing has come; status
    // takes each receive's result). Both end by their target or after timeoutSeconds.
    LoopEnd serialLoop(ByteTarget& target, int timeoutSeconds, int descriptor);
    LoopEnd socketLoop(ByteTarget& target, int timeoutSeconds, int idleMs, int* status);
    ByteResult takeByte(Reception& reception);
    void logStep(const Reception& reception, const ReceiveRules::Step& step);
    // The retry after a payment answer that did not come, when its conditions hold.
    bool retryWanted(int op, int expected, int status) const;
    // What a wait returns once its receive gave result and status: the signature record's
    // result, 1, or, when the retry is wanted, the retry's result after line is logged under
    // tag.
    int afterReceive(int result, int op, int expected, int status, const char* tag,
                     const char* line, char* buffer, std::size_t capacity, int* received);

    int inviaRiceviRS232_Gemalto_Telium_Internal(int op, const char* frame, int length,
                                                 char* answer, std::size_t answerCapacity,
                                                 int ackSeconds);
    int inviaRiceviETHERNET_Gemalto_Telium(int op, const char* frame, int length, char* answer,
                                           std::size_t answerCapacity, int ackSeconds);
    int acknowledgedSend(AckChannel channel, int op, const char* frame, int length, char* answer,
                         std::size_t answerCapacity, int ackSeconds);
    PACC::Socket::TCP& pos();

    // --- BMP records ---
    struct BmpWait;
    // The wait of AttendiDati_BMP_RS232 (serial) or AttendiDati_BMP_ETHERNET, logged under tag.
    int waitRecord(bool serialLink, int expected, int timeoutSeconds, char* out,
                   std::size_t capacity, int before, const char* tag);
    // Checks a received record (length bytes) and answers the terminal: ACK once it is stored,
    // NAK otherwise.
    void answerRecord(const char* record, int length);

    // A new host connection with the given receive time-out (logged when logTimeouts).
    int connectHost(long timeoutMs, const char* address, int port, int receiveSeconds,
                    bool logTimeouts);
    // --- Merchant server ---
    struct MerchantExchange;
    // Connects, sends the frame, receives, checks and deciphers the answer of x; on a failure
    // its failure message (the receipt text) is in x.failure.
    bool merchantExchange(MerchantExchange& x);
    // Stores receipt, then keeps state and code as the run's outcome.
    void conclude(const char* receipt, int state, const char* code);
    // The failure receipt of message in layout (11: fidelity, -5: advanced), stored, with state
    // and code.
    void concludeFailure(const char* message, int layout, int state, const char* code);
    // The terminal link of the QR display: true when open (over TCP when tcp).
    bool openQrLink(bool tcp);
    // Sends a QR frame with acknowledgement, over TCP when tcp; 1 when acknowledged.
    int sendQrFrame(const unsigned char* frame, int length, bool tcp);

    EndRule::Outcome merchantOutcome_;
    std::unique_ptr<PACC::Socket::TCP> hostSocket;  // notification host or merchant server
    std::unique_ptr<PACC::Socket::TCP> posSocket;   // Ethernet terminal
    std::unique_ptr<PACC::Socket::Address> hostAddress;
    std::unique_ptr<PACC::Socket::Address> posAddress;
    my_unique_ptr<Server::Ssa> ssa;  // SSA notification link
    char textBuffer[TEXT_BUFFER_SIZE];
    int openFailed;    // 1 when the last serial opening failed
    int serialHandle;  // descriptor of the last serial opening (negative: none)
    std::unique_ptr<Serial> serial;
};
