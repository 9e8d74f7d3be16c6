// The receipt texts kelsid makes of totals and closing answers, as the cash register reads
// them: the two headers, the endings of an approved and a refused acquirer, and one acquirer's
// line. Header only.
#pragma once

#include <cstddef>
#include <string>

namespace testsupport {

constexpr char kTotalsHeader[] = "\n RICHIESTA TOTALI HOST  \n\nTERMID            TOTALI\n";
constexpr char kClosingHeader[] = "\n   CHIUSURA CONTABILE   \n\nTERMID            TOTALI\n";
constexpr char kAcquirerDone[] = "\n  TRANSAZIONE ESEGUITA  \n";
constexpr char kAcquirerNotDone[] = "\nTRANSAZIONE NON ESEGUITA\n";
constexpr std::size_t kAmountColumns = 16;  // the amount, right-aligned after the terminal id

// The receipt line of one acquirer: the terminal id, the host total of an approved outcome
// (EUR 0,00 for any other) and the ending.
inline std::string acquirerLine(const std::string& terminalId, bool approved, long long euros,
                                int cents) {
    if (!approved) return "\n" + terminalId + "        EUR 0,00" + kAcquirerNotDone;
    const std::string centsText = (cents < 10 ? "0" : "") + std::to_string(cents);
    const std::string amount = "EUR " + std::to_string(euros) + "," + centsText;
    return "\n" + terminalId + std::string(kAmountColumns - amount.size(), ' ') + amount +
           kAcquirerDone;
}

}  // namespace testsupport
