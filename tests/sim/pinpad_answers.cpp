// Answers of the emulated PIN pad (see pinpad_answers.h).
#include "sim/pinpad_answers.h"

#include <cstdio>
#include <stdexcept>

#include "sim/ssa_host_sim.h"

namespace pinpadsim {

namespace {

constexpr std::size_t kTerminalIdWidth = 8;
constexpr std::size_t kOutcomeWidth = 2;
constexpr std::size_t kCardNumberWidth = 19;
constexpr std::size_t kLengthWidth = 4;
constexpr std::size_t kUnreadPaymentWidth = 14;  // "P" 34-47
constexpr std::size_t kRecordIdentifierWidth = 16;
// A record's bytes besides its type and body: ';', identifier, ';', length (3), ';', and the
// two check digits.
constexpr std::size_t kRecordFrameBytes = 1 + kRecordIdentifierWidth + 1 + 3 + 1 + 2;
constexpr int kCheckModulus = 97;
constexpr std::size_t kIngenicoEurosWidth = 14;
constexpr std::size_t kGemaltoEurosWidth = 17;
constexpr std::size_t kCentsWidth = 2;
constexpr std::size_t kUnreadGemaltoTotalsWidth = 2;  // "E" totals 33-34
constexpr std::size_t kVoucherDescriptionWidth = 36;
constexpr std::size_t kVoucherFieldWidth = 3;
constexpr std::size_t kVoucherCompanyWidth = 15;
constexpr std::size_t kPagoPaDescriptionWidth = 36;
constexpr std::size_t kUnreadPagoPaWidth = 75;  // "A" 49-123
constexpr int kCentsLimit = 100;
constexpr char kIngenicoLineFeed = 0x7D;
constexpr char kGemaltoLineFeed = 0x0A;
constexpr char kUnreadCharacter = '0';

// Only an overlong text is refused; shorter texts are left for the aligning helpers to pad.
void checkWidth(const std::string& text, std::size_t width, const char* what) {
    if (text.size() > width) {
        throw std::invalid_argument(std::string(what) + " longer than " + std::to_string(width) +
                                    ": " + text);
    }
}

// Pads on the left: "1234" in width 8 with ' ' gives "    1234". The width check runs first, so
// width - text.size() cannot wrap around.
std::string rightAligned(const std::string& text, std::size_t width, char pad, const char* what) {
    checkWidth(text, width, what);
    return std::string(width - text.size(), pad) + text;
}

std::string leftAligned(const std::string& text, std::size_t width, const char* what) {
    checkWidth(text, width, what);
    return text + std::string(width - text.size(), ' ');
}

// Zero-padded decimal: 7 in width 4 gives "0007", and 12345 in width 4 is refused. A negative
// value is refused before its '-' could land behind the zeros.
std::string digits(long long value, std::size_t width, const char* what) {
    if (value < 0) throw std::invalid_argument(std::string(what) + " below 0");
    return rightAligned(std::to_string(value), width, '0', what);
}

// Used for fields that have no padding rule, such as the two-character outcome: any other length
// is refused.
std::string exactly(const std::string& text, std::size_t width, const char* what) {
    if (text.size() != width) {
        throw std::invalid_argument(std::string(what) + " must have " + std::to_string(width) +
                                    " characters: " + text);
    }
    return text;
}

// Terminal id, the unread character and the message code: offsets 1 to 10.
std::string head(const std::string& terminalId, char code) {
    // With the default id this gives "12345678", then '0', then 'I': ten characters. A shorter id
    // is padded with blanks on the left.
    return rightAligned(terminalId, kTerminalIdWidth, ' ', "terminal id") + kUnreadCharacter + code;
}

std::string outcomeField(const std::string& outcome) {
    return exactly(outcome, kOutcomeWidth, "outcome");
}

std::string cardField(const std::string& cardNumber) {
    return rightAligned(cardNumber, kCardNumberWidth, '0', "card number");
}

// Receipt length (4 digits) followed by the receipt.
std::string lengthAndBytes(const std::string& bytes, const char* what) {
    // The lines "PAGAMENTO" and "OK", each followed by 0x7D, are 13 bytes, so this gives "0013"
    // and then the bytes. A receipt of 10000 bytes or more is refused because its length would
    // need five digits.
    return digits(static_cast<long long>(bytes.size()), kLengthWidth, what) + bytes;
}

std::string hostTotal(long long euros, int cents, std::size_t eurosWidth) {
    // Cents are checked before euros. 12 euros and 50 cents in the Ingenico width give the
    // fourteen digits "00000000000012", then "50". Negative euros are refused by digits().
    if (cents < 0 || cents >= kCentsLimit) throw std::invalid_argument("cents outside 0 to 99");
    return digits(euros, eurosWidth, "euros") + digits(cents, kCentsWidth, "cents");
}

}  // namespace

std::string receiptOf(Family family, const std::vector<std::string>& lines) {
    // Every line, the last one included, is followed by the line feed, so an empty list of lines
    // gives an empty receipt.
    char lineFeed = family == Family::Ingenico ? kIngenicoLineFeed : kGemaltoLineFeed;
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line;
        bytes.push_back(lineFeed);
    }
    return bytes;
}

namespace ingenico {

std::string amountRequest(const std::string& terminalId) {
    return head(terminalId, 'I');
}

std::string payment(const Payment& answer) {
    std::string unread(kUnreadPaymentWidth, kUnreadCharacter);
    // Fields are joined in offset order. The card type and the BMP flag are single characters, so
    // each takes exactly one place without a width check.
    return head(answer.terminalId, 'P') + outcomeField(answer.outcome) +
           cardField(answer.cardNumber) + answer.cardType + answer.bmpFlag + unread +
           lengthAndBytes(answer.receipt, "receipt length");
}

std::string reversal(const Reversal& answer) {
    return head(answer.terminalId, 'S') + outcomeField(answer.outcome) +
           cardField(answer.cardNumber) + lengthAndBytes(answer.receipt, "receipt length");
}

std::string totals(const Totals& answer) {
    std::string body = head(answer.terminalId, answer.code) + outcomeField(answer.outcome) +
                       hostTotal(answer.euros, answer.cents, kIngenicoEurosWidth) +
                       (answer.more ? '1' : '0');
    // The length field is added only when the optional holds a value, so an empty receipt still
    // adds "0000" and gives the long form.
    if (answer.receipt) body += lengthAndBytes(*answer.receipt, "receipt length");
    return body;
}

std::string reprint(const std::string& receipt, const std::string& terminalId) {
    return head(terminalId, 'R') + lengthAndBytes(receipt, "receipt length");
}

std::string voucher(const Voucher& answer) {
    // The list and the receipt each carry their own four-digit length, so either may be empty. The
    // outcome and the three-character field must have their exact widths.
    return head(answer.terminalId, 'B') + exactly(answer.outcome, kOutcomeWidth, "outcome") +
           leftAligned(answer.description, kVoucherDescriptionWidth, "description") +
           lengthAndBytes(answer.list, "list length") +
           exactly(answer.field, kVoucherFieldWidth, "three-character field") +
           leftAligned(answer.company, kVoucherCompanyWidth, "company") +
           lengthAndBytes(answer.receipt, "receipt length");
}

std::string pagoPa(const PagoPa& answer) {
    // The seventy-five unread '0' keep the receipt length at its fixed offset, since the
    // description is padded to its full width as well.
    return head(answer.terminalId, 'A') + exactly(answer.outcome, kOutcomeWidth, "outcome") +
           leftAligned(answer.description, kPagoPaDescriptionWidth, "description") +
           std::string(kUnreadPagoPaWidth, kUnreadCharacter) +
           lengthAndBytes(answer.receipt, "receipt length");
}

}  // namespace ingenico

namespace verifone {

std::string bmpRecord(const Record& record) {
    std::string body;
    for (const std::string& field : record.fields) body += field + ";";
    const std::string identifier =
        exactly(record.identifier, kRecordIdentifierWidth, "record identifier");
    // The length is worked out before the text is built because it counts the whole record, check
    // digits included. With the defaults, type "SIG" is 3 bytes and the body
    // "12345678;FIRMA;0000000001;" is 26; with the 24 fixed bytes that gives "053".
    const std::size_t total = record.type.size() + body.size() + kRecordFrameBytes;
    char length[8];
    std::snprintf(length, sizeof length, "%03zu", total);
    const std::string text = record.type + ";" + identifier + ";" + length + ";" + body;
    // Adding one before the modulus makes the digits differ from the correct ones for every check
    // value. The result is 0 to 96, so it always fits the two "%02d" digits.
    const int check = (sim::SsaHostSim::mac(text) + (record.wrongCheck ? 1 : 0)) % kCheckModulus;
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02d", check);
    return text + digits;
}

}  // namespace verifone

namespace gemalto {

std::string amountRequest(const std::string& terminalId) {
    return head(terminalId, 'I');
}

std::string cardOutcome(const CardOutcome& answer) {
    std::string body = head(answer.terminalId, 'E') + outcomeField(answer.outcome) +
                       cardField(answer.cardNumber) + answer.cardType;
    // As in the Ingenico totals, an empty receipt that is present still adds the "0000" length.
    if (answer.receipt) body += lengthAndBytes(*answer.receipt, "receipt length");
    return body;
}

std::string totals(const Totals& answer) {
    // The totals use the same 'E' code as the card outcome. The two trailing '0' fill the places
    // the driver does not read.
    return head(answer.terminalId, 'E') + outcomeField(answer.outcome) +
           hostTotal(answer.euros, answer.cents, kGemaltoEurosWidth) + (answer.more ? '1' : '0') +
           std::string(kUnreadGemaltoTotalsWidth, kUnreadCharacter);
}

}  // namespace gemalto

}  // namespace pinpadsim
