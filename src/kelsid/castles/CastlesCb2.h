// The CB2 message set of Castles terminals as hexadecimal text: the request frames, their check
// byte, the operation names of the log lines and the reading of tag values out of an answer.
#pragma once

#include <cstddef>

namespace CastlesCb2 {

// Selector of the readiness request (the other requests are chosen by the operation number).
constexpr int READINESS = -7;
// Bytes of a frame around its items: type and two length bytes before, the check byte after.
constexpr std::size_t HEAD_BYTES = 3;
constexpr std::size_t CHECK_BYTES = 1;
// Longest request frame in bytes, check byte included (the payment's 3 + 19 + 1).
constexpr std::size_t REQUEST_MAX_BYTES = 32;
// Answers are held as hexadecimal text: an operation's in this many characters, the readiness
// answer in fewer.
constexpr std::size_t ANSWER_HEX_SIZE = 5000;
constexpr std::size_t READINESS_HEX_SIZE = 2048;
// Largest amount a payment request carries: twelve decimal digits.
constexpr long AMOUNT_MAX = 999999999999L;

// Appends len characters of text (fewer when they do not all fit) after the terminated text in
// out (capacity characters); nothing when out holds no terminator.
void appendBounded(char* out, std::size_t capacity, const char* text, std::size_t len);

// Appends the request of op as upper-case hexadecimal text to frameHex (capacity characters),
// writes the number of characters appended with "%d" into lengthText (lengthSize characters)
// and returns it: 16 for totals, closing and reversal, 30 for readiness, 44 for a payment.
// Another op, an amount outside 0..AMOUNT_MAX for a payment, or a frame that does not fit
// appends nothing and returns 0.
int BuildMessageCB2_Castles(int op, long amount, char* frameHex, std::size_t capacity,
                            char* lengthText, std::size_t lengthSize);

// The two's complement of the 8-bit sum of the first count bytes.
unsigned char calculateLRC_Castles(const unsigned char* bytes, std::size_t count);

// Log name of an operation number: "CHIUSURA", "PAGAMENTO", "STORNO", "TOTALI" or "UNKNOWN".
const char* getMessageName(int op);

// Finds the first occurrence of tag (lower-case hexadecimal text) anywhere in answerHex and
// reads the length that follows it: two characters, or after "81" two more, or after "82" four
// more. Appends the length's characters to lengthHex and the tag with its length characters to
// tagAndLength (each bounded by its capacity). 1 when found and whole, else 0.
int GetTagLenFromString(const char* answerHex, const char* tag, char* lengthHex,
                        std::size_t lengthCapacity, char* tagAndLength, std::size_t tagCapacity);

// Appends the width characters that follow the first occurrence of tagAndLength in answerHex
// to value (capacity characters, cut to fit). 1 when found and the text holds width characters
// after it, else 0.
int GetTagLenValueFromString(const char* answerHex, const char* tagAndLength, char* value,
                             std::size_t capacity, std::size_t width);

// Appends the value of tag (either case) in answerHex, as hexadecimal text, to value
// (capacity characters, cut to fit). 1, or 0 after a warning when the tag is absent or its
// value cannot be read.
int getValueOfTag(const char* answerHex, const char* tag, char* value, std::size_t capacity);

// Appends the 12 characters that follow pattern in answerHex to value (capacity characters).
// 1, or 0 after an error line when they are not there.
int getValueOfTag_AuthCode(const char* answerHex, const char* pattern, char* value,
                           std::size_t capacity);

}  // namespace CastlesCb2
