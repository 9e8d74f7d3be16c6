// The answer frames of an Ingenico-family terminal as the answer parser reads them: the fixed
// offsets of every layout (counted from 0 at STX) and a bounded view of one received frame.
// Nothing at or after the frame's ETX (length - 2) is ever read: a field that runs into it is
// cut there, and a declared length can be checked against the bytes that precede it.
#pragma once

#include <cstddef>
#include <string>

namespace IngenicoAnswer {

// Every answer.
constexpr std::size_t TERMID_AT = 1;
constexpr std::size_t TERMID_WIDTH = 8;
constexpr std::size_t CODE_AT = 10;
constexpr std::size_t OUTCOME_AT = 11;
constexpr std::size_t OUTCOME_WIDTH = 2;
constexpr std::size_t LENGTH_WIDTH = 4;  // a receipt or list length
constexpr std::size_t TRAILER = 2;       // ETX and LRC after the body

// "I": amount request.
constexpr std::size_t AMOUNT_REQUEST_LENGTH = 13;

// "P" and "S": the card number, right-aligned with leading '0'.
constexpr std::size_t CARD_AT = 13;
constexpr std::size_t CARD_WIDTH = 19;
constexpr std::size_t CARD_SHOWN = 4;  // characters of it a log line may show

// "P": payment outcome.
constexpr std::size_t PAYMENT_MIN = 54;
constexpr std::size_t CARD_TYPE_AT = 32;
constexpr std::size_t PAYMENT_RECEIPT_LENGTH_AT = 48;
constexpr std::size_t PAYMENT_RECEIPT_AT = 52;

// "S": reversal outcome.
constexpr std::size_t REVERSAL_MIN = 38;
constexpr std::size_t REVERSAL_RECEIPT_LENGTH_AT = 32;
constexpr std::size_t REVERSAL_RECEIPT_AT = 36;

// "T" / "C": totals or closing of one acquirer.
constexpr std::size_t TOTALS_SHORT = 32;
constexpr std::size_t TOTALS_LONG_MIN = 34;
constexpr std::size_t HOST_TOTAL_AT = 13;
constexpr std::size_t HOST_TOTAL_WIDTH = 16;
constexpr std::size_t EUROS_WIDTH = 14;
constexpr std::size_t CENTS_AT = 27;
constexpr std::size_t CENTS_WIDTH = 2;
constexpr std::size_t MORE_AT = 29;
constexpr std::size_t TOTALS_RECEIPT_LENGTH_AT = 30;
constexpr std::size_t TOTALS_RECEIPT_AT = 34;

// "R": reprinted receipt.
constexpr std::size_t REPRINT_MIN = 15;
constexpr std::size_t REPRINT_RECEIPT_LENGTH_AT = 11;
constexpr std::size_t REPRINT_RECEIPT_AT = 15;

// "B": meal-voucher and celiac-voucher outcome. After the list (at LIST_AT, its declared
// length l) come the three-character field, the company description, the receipt length and
// the receipt.
constexpr std::size_t VOUCHER_SHORTEST_REFUSED = 52;  // this length or less is refused
constexpr std::size_t DESCRIPTION_AT = 13;
constexpr std::size_t DESCRIPTION_WIDTH = 36;
constexpr std::size_t LIST_LENGTH_AT = 49;
constexpr std::size_t CELIAC_LIST_LENGTH_AT = 50;
constexpr std::size_t CELIAC_LIST_LENGTH_WIDTH = 3;
constexpr std::size_t LIST_AT = 53;
constexpr std::size_t FIELD_WIDTH = 3;
constexpr std::size_t COMPANY_WIDTH = 15;
constexpr std::size_t FIELD_AFTER_LIST = 0;
constexpr std::size_t COMPANY_AFTER_LIST = FIELD_AFTER_LIST + FIELD_WIDTH;
constexpr std::size_t RECEIPT_LENGTH_AFTER_LIST = COMPANY_AFTER_LIST + COMPANY_WIDTH;
constexpr std::size_t RECEIPT_AFTER_LIST = RECEIPT_LENGTH_AFTER_LIST + LENGTH_WIDTH;

// One received frame: length bytes from STX, ETX at length - 2.
class Frame {
  public:
    // A null frame or a negative length is an empty frame.
    Frame(const char* bytes, int length);

    const char* bytes() const { return data; }
    std::size_t length() const { return size; }
    // Offset of the ETX: the end of what may be read (0 for a frame of fewer than 2 bytes).
    std::size_t bodyEnd() const { return size >= TRAILER ? size - TRAILER : 0; }
    // True when every byte before end lies before the ETX.
    bool holds(std::size_t end) const { return end <= bodyEnd(); }
    // The byte at offset, or '\0' when it is not before the ETX.
    char at(std::size_t offset) const;
    // The width bytes at offset into out (capacity bytes), terminated: cut at the ETX, at the
    // first NUL and at capacity - 1. Returns the characters copied.
    std::size_t text(std::size_t offset, std::size_t width, char* out, std::size_t capacity) const;
    // The decimal value of the leading digits of the width bytes at offset (none: 0), read
    // only before the ETX.
    std::size_t number(std::size_t offset, std::size_t width) const;
    // The frame's text (up to its first NUL) for a log line. With maskCard (a line written in
    // clear) the card number field shows only its last CARD_SHOWN characters, the others
    // become '*'.
    std::string shown(bool maskCard) const;

  private:
    const char* data;
    std::size_t size;
};

}  // namespace IngenicoAnswer
