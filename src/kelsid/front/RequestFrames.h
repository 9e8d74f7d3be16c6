// The frames kelsid sends first to an Ingenico-family or Gemalto terminal, and the amount
// answers to the terminal's amount request, as byte frames with explicit lengths. The builders
// take all their inputs as parameters; a frame that would not fit the output, whose length
// field could not carry its data, whose amount is not 0 to 8 digits (an amount answer's text: 1
// to 8 digits) or whose celiac-diet data part holds the block's '$', is not built (length 0,
// output untouched), never cut or shifted.
#pragma once

#include <cstddef>

namespace RequestFrames {

// What the Ingenico-family first frames read besides operation, terminal id and amount.
struct IngenicoData {
    int abilSconDett = 0;            // detailed totals: the digit of the totals and closing
    const char* addDati = "";        // voucher data
    const char* receiptNumber = "";  // celiac-diet voucher: receipt number
    const char* listEan = "";        // celiac-diet voucher: product codes, as sent
    const char* rfu = "";            // celiac-diet voucher: reserved field
};

// The first Ingenico-family frame of op into out (capacity bytes); its length, or 0 for an
// operation without a frame or a frame that is not built.
std::size_t ingenicoRequest(int op, const char* terminalId, long amount, const IngenicoData& data,
                            unsigned char* out, std::size_t capacity);

// The first Gemalto frame of op (totals, closing, reversal); number goes in as nine digits,
// the amount of a reversal as eight. Its length, or 0 as above.
std::size_t gemaltoRequest(int op, const char* terminalId, long number, long amount,
                           unsigned char* out, std::size_t capacity);

// What the Ingenico-family amount answer reads besides terminal id and transaction id.
struct AmountAnswerData {
    const char* importo = "";          // the amount text of the running payment
    const char* confermaImporto = "";  // one character
    int abilChiusScon = 0;             // 1: the closing-receipt wait goes into the answer
    int tmoAttChiusScon = 0;           // that wait in seconds
};

// The Ingenico-family answer to the amount request of a payment (op 3) into out; its length,
// or 0 for any other operation or an answer that is not built.
std::size_t creaMsgOperazioniINGENICO2(int op, const char* terminalId, long transactionId,
                                       const AmountAnswerData& data, unsigned char* out,
                                       std::size_t capacity);

// The Gemalto answer to the amount request of a payment (op 3); as above.
std::size_t creaMsgOperazioniGEMALTO2(int op, const char* terminalId, long transactionId,
                                      const char* importo, unsigned char* out,
                                      std::size_t capacity);

}  // namespace RequestFrames
