// The result record of a Castles operation and its reading: the answer's tags into the record,
// the receipt lines of the answer into printable text, the card technology of a payment and the
// PagoBancomat card number as the cash register reads it.
#pragma once

#include <cstddef>

namespace CastlesTransaction {

// Sizes of the record's texts, terminator included.
constexpr std::size_t APPROVAL_SIZE = 7;
constexpr std::size_t TERMINAL_ID_SIZE = 9;
constexpr std::size_t ACQUIRER_SIZE = 17;
constexpr std::size_t APPLICATION_ID_SIZE = 29;
// Room for a card number longer than a record accepts, so that the length check sees it.
constexpr std::size_t CARD_SIZE = 40;
constexpr std::size_t AMOUNT_SIZE = 40;
constexpr std::size_t FUNCTION_RESULT_SIZE = 8;  // "00"; a longer value never reads as "00"
constexpr std::size_t DATE_SIZE = 9;
constexpr std::size_t TIME_SIZE = 7;
constexpr std::size_t POS_DATA_SIZE = 25;
// The receipt text of one operation.
constexpr std::size_t RECEIPT_SIZE = 5000;
// Characters of one receipt line.
constexpr std::size_t LINE_MAX = 49;

// Circuits of a payment.
constexpr int CIRCUIT_PAGOBANCOMAT = 1;
constexpr int CIRCUIT_OTHER = 2;

constexpr char APPROVED[] = "00";
constexpr char NO_APPROVAL[] = "08";  // a payment answer without receipt and approval code

// One operation's result record.
struct MicroADIIODataType {
    int circuit;  // CIRCUIT_*, 0 when not set
    char approvalCode[APPROVAL_SIZE];
    int kind;  // the operation number
    char terminalId[TERMINAL_ID_SIZE];
    char acquirerName[ACQUIRER_SIZE];
    char applicationId[APPLICATION_ID_SIZE];  // hexadecimal text
    char cardNumber[CARD_SIZE];
    long operationNumber;
    char amount[AMOUNT_SIZE];  // twelve digits, cents
    long totals;
    char functionResult[FUNCTION_RESULT_SIZE];
    char date[DATE_SIZE];  // YYYYMMDD
    char time[TIME_SIZE];  // HHMMSS
    char posDataCode[POS_DATA_SIZE];
};

// Empties the record.
void clear(MicroADIIODataType& record);
// The record's date and time from the local clock.
void localDateTime(MicroADIIODataType& record);

// Reads the answer (answerHex, its first answerHexLength characters of lower-case hexadecimal
// text) into record by the record's kind and appends the printable receipt to receipt
// (capacity characters). Returns 1.
int ParseCB2Message(const char* answerHex, int answerHexLength, MicroADIIODataType& record,
                    char* receipt, std::size_t capacity);

// Appends the lines of a receipt value (hexadecimal text of records: one byte N, three bytes
// not used, N - 3 bytes of text) to text (capacity characters), each cut to LINE_MAX
// characters and followed by a line feed; lines that do not fit are left out. Returns 1.
int PELECR_FORMAT_RECEIPT(const char* receiptHex, char* text, std::size_t capacity);

// The technology code of a payment by the 7th character of posDataCode: "5", "2" or "L" give
// "01", "00", "04" for PagoBancomat and "11", "10", "14" for another card; else "".
const char* CalculateTechUsed(const char* posDataCode, int circuit);

// When the first 5 characters of pan are digits, appends them, "/" and the next (up to) 8
// characters to out (capacity characters); otherwise appends nothing. Returns 1.
int ExtractPanPagobancomat(const char* pan, char* out, std::size_t capacity);

}  // namespace CastlesTransaction
