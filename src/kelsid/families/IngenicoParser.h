// The steps of the Ingenico-family answer parser, one per kind of answer, and what they share
// with the Gemalto parser: one call's frame and outputs, the expected next answer, the outcome,
// the receipt conversion and the refusal of an answer whose declared lengths reach past what was
// received. Used by Port232::scomponiMsgInIngenico and Port232::scomponiMsgInGemalto.
#pragma once

#include <cstddef>

#include "kelsid/driver/Port232.h"
#include "kelsid/families/IngenicoAnswer.h"

namespace IngenicoParser {

// Tags of the parser's information lines.
constexpr const char* TAG_UNIT = Port232::LOG_UNIT;
constexpr char TAG_PARSER[] = "[scomponiMsgInIngenico]";
constexpr char PARSER_NAME[] = "scomponiMsgInIngenico";

// One call of the parser.
struct Call {
    // One call of a parser on the received frame of length bytes, with the caller's outputs;
    // the terminal id and the message code every answer starts with are read at once.
    Call(Port232& callDriver, int operation, const char* received, int length, char* answer,
         std::size_t answerSize, char* answerLengthText, char* outcomeText, char* recordText,
         std::size_t recordSize, const char* parserName);

    Port232& driver;
    int op;
    IngenicoAnswer::Frame frame;
    char terminalId[IngenicoAnswer::TERMID_WIDTH + 1] = {0};
    char code = '\0';
    char* answerFrame;
    std::size_t answerCapacity;
    char* answerLength;
    char* outcome;
    char* record;  // null for a parser that builds no notification record
    std::size_t recordCapacity;
    const char* parser;  // the parser's name in its warnings
};

// The next answer to await: bytes within seconds; expectNothing ends the exchange.
void expect(int bytes, int seconds);
void expectNothing();
// Writes the outcome text (two characters at most) into the caller's outcome.
void writeOutcome(const Call& call, const char* value);
// The receipt (or list) of declared bytes at offset lies before the ETX and within a
// destination of size bytes (at most size - 1 of them).
bool declaredFits(const IngenicoAnswer::Frame& frame, std::size_t offset, std::size_t declared,
                  std::size_t size);
// The warning of an answer whose declared length does not fit.
void warnDeclaredLength(const Call& call, std::size_t declared);
// Converts the declared receipt bytes at offset into out (CONVERTED_SIZE bytes), replacing what
// it held; a text cut to fit is logged.
void convertReceipt(const Call& call, std::size_t offset, std::size_t declared, char* out);

// The amount answer of a payment that build makes into the call's answer: "00" and 1; "01", the
// exchange ended and 0 when it was not built.
using AmountAnswerBuilder = int (*)(int op, const char* terminalId, long transactionId, char* frame,
                                    std::size_t capacity, char* lengthText, std::size_t lengthSize);
int answerAmount(Call& call, AmountAnswerBuilder build);

int amountRequest(Call& call);  // operation 3, "I"
int payment(Call& call);        // operation 3
int reversal(Call& call);       // operation 4
int totals(Call& call);         // operations 5 and 2
int reprint(Call& call);        // operation 12
int voucher(Call& call);        // the meal-voucher family and celiac vouchers

}  // namespace IngenicoParser
