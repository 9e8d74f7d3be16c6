// kelsid's hand-off data of a terminal operation: what the request handlers leave on the
// listener thread for the PIN pad worker and the terminal driver (operation number, first
// frame and what to await after it, amount, terminal id, request data of the vouchers). The
// values without a mutex are written before the worker is woken and read by it afterwards.
#pragma once

#include <pthread.h>

#include <cstddef>

#include "kelsid/setup/TermidImporto.h"       // TERMID_SIZE
#include "kelsid/setup/TerminalOperations.h"  // the numbers tipoOper takes
#include "wire/KelsidFieldLimits.h"

// Sizes, terminator included.
constexpr std::size_t RS232_OUT_SIZE = 25000;  // the first terminal frame
constexpr std::size_t IMPORTO_SIZE = 10;       // an amount of 9 characters
// The request data each frame or record field carries (longer ones are refused, never cut).
constexpr std::size_t TRANSACTION_DATA_SIZE = KelsidFields::kTransactionDataMax + 1;  // PGMP, STNP
constexpr std::size_t ADD_DATI_SIZE = KelsidFields::kVoucherDataMax + 1;  // voucher data
constexpr std::size_t LIST_EAN_SIZE = KelsidFields::kEanListMax + 1;      // product codes of CEL
constexpr std::size_t RFU_SIZE = KelsidFields::kReservedMax + 1;          // reserved field of CEL
constexpr std::size_t RECEIPT_NUMBER_SIZE = KelsidFields::kCeliacReceiptMax + 1;  // CEL

// Operation number of the running operation.
extern int tipoOper;

// First terminal frame (STX ... ETX and LRC) and its length (0: nothing to send), under
// RS232msg_out_mutex, which also guards TRANS_INDENT_SSA.
extern unsigned char RS232_OutBuff[RS232_OUT_SIZE];
extern int len_RS232_OutBuff;
extern pthread_mutex_t RS232msg_out_mutex;

// Bytes to await after the acknowledgement of the frame just sent, and for how many seconds
// (0: nothing); the Castles transaction takes the seconds as its time-out.
extern int numBytesAttesi;
extern int timeoutBytesAttesi;
// Bytes the worker awaits first, before sending anything, and for how many seconds.
extern int len_RS232_InBuff;
extern int timeout_RS232;
// Send attempts of the current frame.
extern int tentativo;

// End-of-operation flag, under CloseComm_mutex: the handler clears it, the worker sets it.
extern bool CloseComm;
extern pthread_mutex_t CloseComm_mutex;

// Amount of the operation as the cash register sent it (cents), and the terminal id of the
// first frame.
extern char importo[IMPORTO_SIZE];
extern char terminalID[TERMID_SIZE];
// Transaction data of PGMP and STNP, and the copy the worker puts into the notification record
// (under RS232msg_out_mutex).
extern char TRANSACTION_DATI_AGG[TRANSACTION_DATA_SIZE];
extern char TRANS_INDENT_SSA[TRANSACTION_DATA_SIZE];
// Request data of the voucher operations.
extern char AddDati[ADD_DATI_SIZE];
extern char ListEan[LIST_EAN_SIZE];
extern char RFU[RFU_SIZE];
extern char ReceiptNumber[RECEIPT_NUMBER_SIZE];
// Amount of a Castles payment (the value of importo).
extern long gAmountCastles;
// Totals parts received so far; the totals, closing and confirmation requests reset it.
extern int sommaQuadrature;
// Transaction id of the last amount answer, carried by the notification record.
extern long TransID_SSA;

// Clears the previous frame and keeps len bytes of frame as the one to send. False, with
// nothing changed, when len exceeds RS232_OUT_SIZE.
bool setOutFrame(const unsigned char* frame, std::size_t len);
// Nothing to send: the previous frame cleared, length 0.
void clearOutFrame();
// Copies the frame to send into out (capacity bytes); returns its length, or 0 when it is
// empty or does not fit.
std::size_t getOutFrame(unsigned char* out, std::size_t capacity);
// The PIN pad worker's take: copies the frame to send into out (capacity bytes) and clears the
// buffer (length 0) in one hold of the mutex. Its length; 0 when there was none. A frame that
// does not fit out is cleared all the same and 0 is returned.
std::size_t takeOutFrame(unsigned char* out, std::size_t capacity);
// Appends len bytes after the frame waiting to be sent. False, with nothing changed, when they
// do not fit RS232_OUT_SIZE.
bool appendOutFrame(const unsigned char* bytes, std::size_t len);
// The length of the frame waiting to be sent (0: none).
std::size_t outFrameLength();

// TRANS_INDENT_SSA under RS232msg_out_mutex: at most TRANSACTION_DATA_SIZE - 1 characters kept.
void setTransIndentSsa(const char* text);
void getTransIndentSsa(char* out, std::size_t size);
// Moves TRANS_INDENT_SSA into out (size characters, cut to fit) and empties it, in one hold of
// the mutex. The characters moved.
std::size_t takeTransIndentSsa(char* out, std::size_t size);

// CloseComm under CloseComm_mutex.
void setCloseComm(bool ended);
bool getCloseComm();

// The decimal value of an amount text ("1250" is 1250); 0 for a text without digits.
long amountValue(const char* text);
