// The notification records kelsid sends the SSA host for an approved card payment, reversal,
// totals or closing answer of an Ingenico-family or Castles terminal: one ';'-separated line of
// a head and up to 18 fields, appended whole to the caller's record buffer or not at all.
#pragma once

#include <cstddef>

namespace NotificationRecord {

// Kinds of transaction a record reports.
constexpr int KIND_CLOSING = 2;
constexpr int KIND_PAYMENT = 3;
constexpr int KIND_REVERSAL = 4;
constexpr int KIND_TOTALS = 5;

// Card numbers a payment or reversal record accepts, in characters.
constexpr std::size_t CARD_MIN = 5;
constexpr std::size_t CARD_MAX = 19;

// What the builders read of the terminal driver's process-wide values.
struct Globals {
    int notifications;          // SSA_NOTIFICATIONS: 0 turns the full record off
    const char* versionDigits;  // VERSSION_SSA: source of the record's identifier
    long transId;               // TransID_SSA: the transaction number
    char* transIdent;           // tmp_TRANS_IDENT_SSA: emptied once a record has taken it
    std::size_t transIdentSize;
};

// A payment or reversal as the terminal's answer gave it.
struct Payment {
    const char* amount;      // importo, as the cash register sent it
    int kind;                // KIND_PAYMENT or KIND_REVERSAL
    const char* outcome;     // "00" approved
    const char* cardNumber;  // with the terminal's leading '0' characters
    const char* cardType;    // "2" PagoBancomat, "4" another card; empty for a reversal
    const char* terminalId;
};

// One acquirer's totals or closing answer.
struct Totals {
    const char* hostTotal;  // the answer's 16 digits: 14 of euros, 2 of cents
    int kind;               // KIND_CLOSING or KIND_TOTALS
    const char* outcome;
    const char* terminalId;
};

// The received answer frame: length bytes, its text ending at the first NUL.
struct Answer {
    const char* bytes;
    std::size_t length;
};

// Each builder appends its record to the terminated text in out (capacity bytes) and returns 1,
// or returns 0 with out untouched when the card number has fewer than CARD_MIN or more than
// CARD_MAX characters, or when the record does not fit whole. A built record empties
// transIdent.

// A payment or reversal with its converted receipt (an empty receipt gives the head of a record
// without one); date and time from the frame. With notifications 0 it empties out and
// returns 1.
int BuildiBrevicartMsg(const Payment& payment, const Answer& frame, const char* receipt,
                       Globals& globals, char* out, std::size_t capacity);

// A payment or reversal without receipt: the current date and time, no authorization code, the
// transaction-identifier field only when there is one, no receipt and no trailer.
int BuildiBrevicartMsgWithOutScontrino(const Payment& payment, Globals& globals, char* out,
                                       std::size_t capacity);

// A totals or closing answer: date and time from the frame when receiptLength is 1 or more,
// else the current ones.
int BuildiBrevicartMsgChiTot(const Totals& totals, const Answer& frame, int receiptLength,
                             Globals& globals, char* out, std::size_t capacity);

// A Castles operation as its result record gave it.
struct Castles {
    long recordNumber;  // the Castles record counter
    int kind;           // any KIND_*
    bool pagobancomat;  // payment: PagoBancomat ("PGB") or another card ("PGC")
    const char* terminalId;
    const char* date;          // YYYYMMDD
    const char* time;          // HHMMSS
    const char* technology;    // payment only
    const char* acquirerName;  // payment only
    const char* amount;        // payment and reversal: twelve digits, cents
    unsigned long totals;      // totals and closing
    const char* cardNumber;    // payment and reversal
    unsigned long operationNumber;
    const char* approvalCode;  // payment and reversal
    const char* receipt;       // converted; empty for none
};

// The record of a Castles operation: its own counter, technology, acquirer name, amount or
// totals, operation number and approval code; no trailer. Not built (0) for a payment or
// reversal whose card number is not accepted.
int BuildiBrevicartMsg_Castles(const Castles& operation, Globals& globals, char* out,
                               std::size_t capacity);

}  // namespace NotificationRecord
