// The cash register's receipt text made from a terminal's printer bytes (24 characters to the
// line, its own bold and normal markers), and the fixed failure texts it reads as the receipt of
// a failed voucher, merchant-server or wallet operation.
#pragma once

#include <cstddef>

#include "terminal/ReceiptConversion.h"

namespace ReceiptText {

// Characters of a receipt line.
constexpr std::size_t LINE_WIDTH = ReceiptConversion::LINE_WIDTH;
// The terminal type whose receipts use Gemalto's control codes; every other type uses those
// of the Ingenico family.
constexpr int GEMALTO_TERMINAL = 5;

// One-byte control codes of a terminal's receipt.
using ControlCodes = ReceiptConversion::ControlCodes;
ControlCodes controlCodesFor(int terminalType);

// Converts the receipt bytes (receiptLen of them; a NUL ends the receipt earlier) of a
// terminal of terminalType and appends the text to the terminated text in out (capacity
// bytes): a line feed code ends the line, bold and normal codes insert the markers bold and
// normal (a repeated code once), the blank-lines code four line feeds, the euro code "EUR" in
// place of the two characters before it, and a line is broken after its 24th character. Returns
// 1 when the whole receipt was converted; 0 when out had no room for it: out then holds the
// text up to the first byte whose conversion did not fit, terminated. Nothing is ever written
// at or past out[capacity].
int EstraiScontrino(const char* receipt, std::size_t receiptLen, int terminalType, const char* bold,
                    const char* normal, char* out, std::size_t capacity);

// Writes the failure text of operation code with message into out (capacity bytes), replacing
// what out held. Returns 1, out empty for a code without a text; 0, out empty, when the text
// does not fit (it needs twice the message plus 43 characters at most).
int compilaMsgErroreGemOrv(const char* message, char* out, std::size_t capacity, int code);

}  // namespace ReceiptText
