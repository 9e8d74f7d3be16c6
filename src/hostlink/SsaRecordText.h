// Building blocks of the SSA notification records that the servers' record builders share: a
// label's value in a terminal answer, the receipt date put in record order, the date and time
// of an answer, the card number as a record carries it, the record head and the bounded
// hand-over of a finished record into the caller's buffer.
#pragma once

#include <cstddef>
#include <string>

namespace SsaRecord {

// Longest text GetValueFromString reads, counted from the label on.
constexpr std::size_t VALUE_WINDOW = 3000;
// A record's date (8 digits) and time (6 digits), each with room for what an answer gives.
constexpr std::size_t DATE_SIZE = 9;
constexpr std::size_t TIME_SIZE = 9;
// Characters a card number keeps at least once its leading '0' characters are dropped.
constexpr std::size_t CARD_KEPT_DIGITS = 4;

// Length placeholders of the head; the sender replaces them by the record's length.
constexpr char RECEIPT_PLACEHOLDER[] = "&&&";   // after SSA_TYPE_RECEIPT
constexpr char CIPHERED_PLACEHOLDER[] = "***";  // after SSA_TYPE_CIPHERED

// The body after the head, as the record builders write it: fields numbered from 1, each closed
// by ';'. Fields 1 to 14 are in every record; a record without receipt ends after field 15 or
// 16, a Castles record (its operation number in field 12) with its receipt in field 17, every
// other record with TRAILER in field 18 (later, when its receipt holds ';').
namespace BodyField {
constexpr std::size_t PREFIX = 1;             // BODY_PREFIX, or empty
constexpr std::size_t ACQUIRER = 3;           // one of ACQUIRER_CODES, or empty
constexpr std::size_t NUMBER = 4;             // the record's number, "%06ld"
constexpr std::size_t CURRENCY = 9;           // CURRENCY_TEXT
constexpr std::size_t AMOUNT = 10;            // decimal digits
constexpr std::size_t CARD = 11;              // CARD_CHARACTERS, or empty
constexpr std::size_t OPERATION_NUMBER = 12;  // empty, or a Castles record's decimal digits
constexpr std::size_t OUTCOME = 13;           // OUTCOME_OK
constexpr std::size_t OUTCOME_TEXT = 14;      // OUTCOME_DESCRIPTION
constexpr std::size_t AUTHORIZATION = 15;     // empty in a record without receipt
constexpr std::size_t FEWEST = 15;            // a record without receipt
constexpr std::size_t MOST_WITHOUT_RECEIPT = 16;
constexpr std::size_t CASTLES_RECEIPT = 17;  // the last field of a Castles record
constexpr std::size_t TRAILER_FIELD = 18;
}  // namespace BodyField

constexpr char BODY_PREFIX[] = "00000";
constexpr const char* ACQUIRER_CODES[] = {"PGB", "PGC", "STN", "CHI", "TOT"};
constexpr char CURRENCY_TEXT[] = "EUR";
// A card number: its digits, or a terminal's own form of it (PagoBancomat's "/", masking).
constexpr char CARD_CHARACTERS[] = "0123456789/*";
constexpr char OUTCOME_OK[] = "OK";
constexpr char OUTCOME_DESCRIPTION[] = "TRANSAZIONE ESEGUITA CORRETTAMENTE";
constexpr char TRAILER[] = "RANGHI";

// Finds the first occurrence of label in text and writes the count characters that follow it
// into out (capacity bytes), terminated: fewer when the text ends first, when VALUE_WINDOW
// characters from the label on are used up, or when out holds fewer. An absent or empty label
// leaves out unchanged. Returns 1.
int GetValueFromString(const char* text, const char* label, char* out, std::size_t capacity,
                       int count);

// Turns a date of two digits each of day, month and year into "20", year, month and day, in
// place (date holds capacity bytes); only its first 6 characters are read, and a shorter date
// gives what it has (an empty one "20"). Returns 1; 0 with date unchanged when capacity is
// below DATE_SIZE.
int FormatDate(char* date, std::size_t capacity);

struct DateTime {
    char date[DATE_SIZE];
    char time[TIME_SIZE];
};

// The current local date "%Y%m%d" and time "%H%M%S".
DateTime currentDateTime();

// The date and time of a terminal answer (its text up to the first NUL): with "DATA" in it, the
// 8 characters after "DATA " and the 5 after "ORA "; else with "Data", the same after "Data "
// and "Ora "; the date without '/' through FormatDate, the time without ':' and with "00"
// appended. An answer with neither gives the current date and time.
DateTime answerDateTime(const char* answer);

// The card number as a record carries it: past its leading '0' characters, while more than
// CARD_KEPT_DIGITS characters remain. Points into card.
const char* recordedCardNumber(const char* card);

// Appends value and the field's ';' to record (a null value is an empty field).
void addField(std::string& record, const char* value);

// The head of a record: the type (SSA_TYPE_RECEIPT and its placeholder when the record carries
// a receipt, else SSA_TYPE_CIPHERED and its own), the identifier CreateRUPP makes from
// versionDigits, and the placeholder, each followed by ';'.
std::string recordHead(bool withReceipt, const char* versionDigits);

// Appends record after the terminated text in out (capacity bytes). false, out untouched, when
// the record does not fit whole or out holds no terminator.
bool appendRecord(char* out, std::size_t capacity, const std::string& record);

}  // namespace SsaRecord
