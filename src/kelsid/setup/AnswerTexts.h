// The texts the Ingenico-family answer parser makes of an answer besides the converted receipt:
// the PagoBancomat test on a payment receipt, the receipt section of one acquirer's totals or
// closing answer, and the '$'-separated outcome of a meal-voucher or celiac-voucher answer.
// Pure: every text is written into the caller's buffer whole or not at all.
#pragma once

#include <cstddef>

namespace AnswerTexts {

// True when the converted payment receipt is one of the national debit circuit: it holds both
// "00000013599" and "INCOOPERAZIONE", or "A0000001410001".
bool isPagoBancomat(const char* receipt);

// One acquirer's short totals or closing answer.
struct TotalsLine {
    bool closing;            // closing header instead of the totals one
    bool first;              // the first answer of the operation: the header goes first
    const char* terminalId;  // 8 characters
    const char* outcome;     // "00" approved, "01" refused, anything else: no line
    long long euros;         // host total, euros
    const char* cents;       // host total, the two digits of cents as received
};

// The receipt section of line into out (capacity bytes), replacing what out held: the header
// when first, then the line of an approved or refused outcome. Its length, or 0 with out empty
// when it does not fit.
std::size_t totalsSection(const TotalsLine& line, char* out, std::size_t capacity);

// A voucher answer's fields; the list and the receipt end at their first NUL.
struct Voucher {
    bool approved;            // outcome text "OK"
    const char* description;  // trimmed
    const char* list;
    std::size_t listLength;  // declared length, 0: no list
    const char* field;       // three characters (meal vouchers only)
    const char* company;     // trimmed (meal vouchers only)
    const char* receipt;
    std::size_t receiptLength;  // declared length, 0: no receipt
};

// Meal vouchers: "OK" or "KO", description, list, field, company, receipt, each followed by
// '$'. Celiac vouchers: "OK" or "KO", '$', then the list with '|' made '$' and a '$' (without a
// list: '$', the description and "$$$$$$"), then the receipt or else the description. Into out
// (capacity bytes), replacing what it held; the length, or 0 with out empty when it does not
// fit.
std::size_t mealVoucherText(const Voucher& voucher, char* out, std::size_t capacity);
std::size_t celiacVoucherText(const Voucher& voucher, char* out, std::size_t capacity);

}  // namespace AnswerTexts
