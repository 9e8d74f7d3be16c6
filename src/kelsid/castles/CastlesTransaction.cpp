// Reading of a Castles answer into the result record (see CastlesTransaction.h).
#include "kelsid/castles/CastlesTransaction.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/BoundedCopy.h"
#include "base/Hex.h"
#include "base/funzioni.h"
#include "kelsid/castles/CastlesCb2.h"
#include "kelsid/setup/KelsidText.h"
#include "kelsid/setup/TerminalOperations.h"

namespace CastlesTransaction {

namespace {

constexpr char TAG_FUNCTION_RESULT[] = "DFFF79";
constexpr char AUTH_PATTERN[] = "8906";
constexpr char TAG_AMOUNT[] = "9F02";
constexpr char TAG_DATE[] = "9A";
constexpr char TAG_TIME[] = "9F21";
constexpr char TAG_TERMINAL_ID[] = "9F1C";
constexpr char TAG_POS_DATA[] = "DF70";
constexpr char TAG_APPLICATION_ID[] = "9F06";
constexpr char TAG_ACQUIRER[] = "DF38";
constexpr char TAG_OPERATION_NUMBER[] = "DFFF5D";
constexpr char TAG_CARD[] = "5A";
constexpr char TAG_RECEIPT[] = "DFFF77";
constexpr char TAG_TOTALS[] = "DFFF61";
constexpr char TAG_TOTALS_OTHER[] = "DFFF62";

// Put in front of the six date digits of 9A to give an eight-digit date.
constexpr char CENTURY[] = "20";
// Lower case because containsNoCase lowers only the searched text, not the part.
constexpr char PAGOBANCOMAT_AID[] = "a00000014100";
constexpr char PAGOBANCOMAT_NAME[] = "BANCOMAT";
constexpr char APPROVAL_LABEL[] = "Aut.";
// Width of the receipt text copied after the approval label.
constexpr std::size_t APPROVAL_WINDOW = 7;
constexpr char TERMINAL_LABEL[] = "TML ";
constexpr char TOTALS_TERMINAL_LABEL[] = "TML";
constexpr std::size_t TERMINAL_WINDOW = 8;
constexpr std::size_t TOTALS_TERMINAL_WINDOW = 21;
// The terminal id that, in a payment, counts as missing and is replaced from the receipt.
constexpr char ZERO_TERMINAL_ID[] = "00000000";

// A receipt line in hex is two characters of a byte count N, six unused characters, then N-3 text
// bytes.
constexpr std::size_t LINE_LENGTH_CHARS = 2;
constexpr std::size_t LINE_UNUSED_CHARS = 6;
constexpr std::size_t LINE_HEAD_BYTES = 3;  // N counts the three unused bytes after it
// Index into the POS data code whose character picks a row of TECHNOLOGIES.
constexpr std::size_t TECH_POSITION = 6;    // the 7th character of the POS data code
constexpr std::size_t PAN_PREFIX = 5;
constexpr std::size_t PAN_REST = 8;
constexpr std::size_t VALUE_SIZE = CastlesCb2::ANSWER_HEX_SIZE;
constexpr int DECIMAL = 10;

struct Technology {
    char mark;
    const char* pagobancomat;
    const char* other;
};
// Each row maps that character to one code for CIRCUIT_PAGOBANCOMAT and one for any other circuit;
// an unlisted character gives an empty code.
constexpr Technology TECHNOLOGIES[] = {{'5', "01", "11"}, {'2', "00", "10"}, {'L', "04", "14"}};

// The answer text, cut at its given length.
struct Answer {
    // A copy cut at the given length keeps every search of the answer within it, even when the
    // caller's text runs on.
    std::string text;
    const char* c_str() const { return text.c_str(); }
};

// The value of tag as hexadecimal text into out (replaced); false when absent.
bool hexValue(const Answer& answer, const char* tag, char* out, std::size_t capacity) {
    if (capacity == 0) return false;
    // getValueOfTag appends, so out is emptied first; an absent tag therefore leaves out empty,
    // not holding its old value.
    out[0] = '\0';
    return CastlesCb2::getValueOfTag(answer.c_str(), tag, out, capacity) == 1;
}

// Hexadecimal pairs as the characters they encode, up to a NUL byte or a pair that is none.
void convert(const char* hex, char* out, std::size_t capacity) {
    if (capacity == 0) return;
    std::size_t n = 0;
    unsigned char byte = 0;
    // Example: "414200" gives "AB": the pair "00" ends the text, as do an odd last character, a
    // pair that does not decode or a full out.
    for (const char* p = hex; p[0] != '\0' && p[1] != '\0' && n + 1 < capacity; p += 2) {
        if (!Hex::decode(p, 1, &byte) || byte == 0) break;
        out[n++] = static_cast<char>(byte);
    }
    out[n] = '\0';
}

// The value of tag converted to text into out (replaced); false when absent.
bool textValue(const Answer& answer, const char* tag, char* out, std::size_t capacity) {
    char hex[VALUE_SIZE];
    if (capacity > 0) out[0] = '\0';
    // out is already emptied above, so an absent tag clears the field.
    if (!hexValue(answer, tag, hex, sizeof hex)) return false;
    convert(hex, out, capacity);
    return true;
}

// The value of tag read as a decimal number (its digits are the hexadecimal text).
long decimalValue(const Answer& answer, const char* tag) {
    char hex[VALUE_SIZE / 2];
    if (!hexValue(answer, tag, hex, sizeof hex)) return 0;
    // The hex text is parsed as decimal: value bytes 00 00 12 read "000012" and give 12; an absent
    // tag gives 0, and a letter among the digits ends the number there.
    return std::strtol(hex, nullptr, DECIMAL);
}

// Date from 9A ("20" and its six digits) and time from 9F21; else both from the local clock.
void answerDateTime(const Answer& answer, MicroADIIODataType& record) {
    char value[DATE_SIZE] = {0};
    // Without 9A both date and time come from the local clock; with 9A the time comes from 9F21
    // alone and is left empty when that tag is absent.
    if (!hexValue(answer, TAG_DATE, value, sizeof value)) {
        localDateTime(record);
        return;
    }
    copyText(record.date, sizeof record.date, (std::string(CENTURY) + value).c_str());
    hexValue(answer, TAG_TIME, record.time, sizeof record.time);
}

void approvalCode(const Answer& answer, MicroADIIODataType& record) {
    char hex[2 * APPROVAL_SIZE] = {0};
    // A failed read leaves record.approvalCode as it was; parsePayment clears it first,
    // parseReversal does not.
    if (CastlesCb2::getValueOfTag_AuthCode(answer.c_str(), AUTH_PATTERN, hex, sizeof hex) == 1)
        convert(hex, record.approvalCode, sizeof record.approvalCode);
}

// count characters after label in text into out (replaced), when the label is there.
bool afterLabel(const char* text, const char* label, std::size_t count, char* out,
                std::size_t capacity) {
    const char* at = std::strstr(text, label);
    if (at == nullptr) return false;
    const char* from = at + std::strlen(label);
    // Fewer than count characters are taken when the text ends first.
    copyBounded(out, capacity, from, strnlen(from, count));
    return true;
}

bool containsNoCase(const char* text, const char* part) {
    // Only text is lowered, so part must already be lower case.
    std::string lowered(text);
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered.find(part) != std::string::npos;
}

// The receipt of DFFF77 appended to receipt, and the receipt's own approval code and terminal
// id where the record has none (a terminal id equal to noTerminalId counts as none).
bool receiptOf(const Answer& answer, MicroADIIODataType& record, char* receipt,
               std::size_t capacity, const char* noTerminalId) {
    char hex[VALUE_SIZE];
    if (!hexValue(answer, TAG_RECEIPT, hex, sizeof hex)) return false;
    // The receipt is appended after what receipt already holds, and the labels are searched only
    // in the newly appended part, so an earlier receipt cannot supply them.
    const std::size_t before = strnlen(receipt, capacity);
    PELECR_FORMAT_RECEIPT(hex, receipt, capacity);
    const char* text = receipt + before;
    char found[APPROVAL_WINDOW + 1] = {0};
    // The receipt's approval code is used only when the answer gave none, and is trimmed of white
    // space.
    if (record.approvalCode[0] == '\0' &&
        afterLabel(text, APPROVAL_LABEL, APPROVAL_WINDOW, found, sizeof found))
        trimwhitespace(record.approvalCode, static_cast<int>(sizeof record.approvalCode), found);
    // A payment passes "00000000" and a reversal passes an empty id, so the receipt's terminal id
    // replaces only that value.
    if (std::strcmp(record.terminalId, noTerminalId) == 0)
        afterLabel(text, TERMINAL_LABEL, TERMINAL_WINDOW, record.terminalId,
                   sizeof record.terminalId);
    return true;
}

void parsePayment(const Answer& answer, MicroADIIODataType& record, char* receipt,
                  std::size_t capacity) {
    // Zeroed first, so each field whose tag the answer lacks stays empty or zero.
    clear(record);
    approvalCode(answer, record);
    hexValue(answer, TAG_AMOUNT, record.amount, sizeof record.amount);
    answerDateTime(answer, record);
    textValue(answer, TAG_TERMINAL_ID, record.terminalId, sizeof record.terminalId);
    textValue(answer, TAG_POS_DATA, record.posDataCode, sizeof record.posDataCode);
    hexValue(answer, TAG_APPLICATION_ID, record.applicationId, sizeof record.applicationId);
    textValue(answer, TAG_ACQUIRER, record.acquirerName, sizeof record.acquirerName);
    // An application id holding PAGOBANCOMAT_AID in any case, or an acquirer name holding
    // PAGOBANCOMAT_NAME exactly, selects that circuit.
    const bool pagobancomat = containsNoCase(record.applicationId, PAGOBANCOMAT_AID) ||
                              std::strstr(record.acquirerName, PAGOBANCOMAT_NAME) != nullptr;
    record.circuit = pagobancomat ? CIRCUIT_PAGOBANCOMAT : CIRCUIT_OTHER;
    record.operationNumber = decimalValue(answer, TAG_OPERATION_NUMBER);
    char card[CARD_SIZE] = {0};
    textValue(answer, TAG_CARD, card, sizeof card);
    // A card of that circuit is stored shortened by ExtractPanPagobancomat; any other card is
    // stored whole.
    if (pagobancomat)
        ExtractPanPagobancomat(card, record.cardNumber, sizeof record.cardNumber);
    else
        copyText(record.cardNumber, sizeof record.cardNumber, card);
    const bool withReceipt = receiptOf(answer, record, receipt, capacity, ZERO_TERMINAL_ID);
    // An answer with neither receipt nor approval code is marked NO_APPROVAL, which
    // ParseCB2Message then keeps instead of the function result.
    if (!withReceipt && record.approvalCode[0] == '\0')
        copyText(record.functionResult, sizeof record.functionResult, NO_APPROVAL);
}

void parseReversal(const Answer& answer, MicroADIIODataType& record, char* receipt,
                   std::size_t capacity) {
    // The record is not cleared here; approvalCode alone keeps a former value when 8906 is
    // missing, since the other reads replace their fields.
    answerDateTime(answer, record);
    record.operationNumber = decimalValue(answer, TAG_OPERATION_NUMBER);
    textValue(answer, TAG_CARD, record.cardNumber, sizeof record.cardNumber);
    approvalCode(answer, record);
    textValue(answer, TAG_TERMINAL_ID, record.terminalId, sizeof record.terminalId);
    hexValue(answer, TAG_AMOUNT, record.amount, sizeof record.amount);
    receiptOf(answer, record, receipt, capacity, "");
}

void parseTotals(const Answer& answer, MicroADIIODataType& record, char* receipt,
                 std::size_t capacity) {
    // No date or time is read from a totals or closing answer; the local clock supplies both.
    localDateTime(record);
    record.totals = decimalValue(answer, TAG_TOTALS);
    // Only for totals does a zero or absent DFFF61 fall back to DFFF62; a closing keeps 0.
    if (record.kind == TerminalOp::TOTALI && record.totals == 0)
        record.totals = decimalValue(answer, TAG_TOTALS_OTHER);
    const std::size_t before = strnlen(receipt, capacity);
    char hex[VALUE_SIZE];
    if (hexValue(answer, TAG_RECEIPT, hex, sizeof hex))
        PELECR_FORMAT_RECEIPT(hex, receipt, capacity);
    char found[TOTALS_TERMINAL_WINDOW + 1] = {0};
    // With no DFFF77 appended, receipt+before is the terminator and no label is found. Leading
    // spaces of the text after "TML" are dropped: "TML   12345678" gives "12345678".
    if (record.terminalId[0] == '\0' && afterLabel(receipt + before, TOTALS_TERMINAL_LABEL,
                                                   TOTALS_TERMINAL_WINDOW, found, sizeof found)) {
        const char* id = found;
        while (*id == ' ') ++id;
        copyText(record.terminalId, sizeof record.terminalId, id);
    }
}

// One receipt line of count hexadecimal characters at hex, cut to LINE_MAX characters, with its
// line feed appended to text when it fits.
void appendLine(const char* hex, std::size_t count, char* text, std::size_t capacity) {
    // convert may fill LINE_MAX characters; line holds those, the line feed and the NUL.
    char line[LINE_MAX + 2] = {0};
    const std::string pairs(hex, count);
    convert(pairs.c_str(), line, LINE_MAX + 1);
    std::strcat(line, "\n");
    const std::size_t length = std::strlen(line);
    // A line that does not fit whole with its NUL is dropped, so the receipt never ends in half a
    // line.
    if (strnlen(text, capacity) + length < capacity)
        CastlesCb2::appendBounded(text, capacity, line, length);
}

}  // namespace

void clear(MicroADIIODataType& record) {
    std::memset(&record, 0, sizeof record);
}

void localDateTime(MicroADIIODataType& record) {
    char date[DATE_SIZE] = {0};
    char time[TIME_SIZE] = {0};
    getDataOra(date, time);
    copyBounded(record.date, sizeof record.date, date, DATE_SIZE - 1);
    copyBounded(record.time, sizeof record.time, time, TIME_SIZE - 1);
}

int ParseCB2Message(const char* answerHex, int answerHexLength, MicroADIIODataType& record,
                    char* receipt, std::size_t capacity) {
    // A negative length counts as zero and gives an empty answer; the text is also cut at its
    // first NUL.
    const std::size_t length = answerHexLength > 0 ? static_cast<std::size_t>(answerHexLength) : 0;
    const Answer answer{answerHex != nullptr ? std::string(answerHex, strnlen(answerHex, length))
                                             : std::string()};
    const int kind = record.kind;
    // Only these four kinds are parsed; for any other kind only the function result is read.
    if (kind == TerminalOp::PAGAMENTO)
        parsePayment(answer, record, receipt, capacity);
    else if (kind == TerminalOp::STORNO)
        parseReversal(answer, record, receipt, capacity);
    else if (kind == TerminalOp::TOTALI || kind == TerminalOp::CHIUSURA)
        parseTotals(answer, record, receipt, capacity);
    // The function result alone decides the outcome; a payment without receipt and approval
    // code keeps the refusal set above.
    if (std::strcmp(record.functionResult, NO_APPROVAL) != 0)
        hexValue(answer, TAG_FUNCTION_RESULT, record.functionResult, sizeof record.functionResult);
    // Always 1; an answer without DFFF79 leaves functionResult empty rather than failing here.
    return 1;
}

int PELECR_FORMAT_RECEIPT(const char* receiptHex, char* text, std::size_t capacity) {
    if (receiptHex == nullptr || text == nullptr || capacity == 0) return 1;
    const std::size_t total = std::strlen(receiptHex);
    std::size_t at = 0;
    // Example: "06" "000000" "414243" has N = 6, so three text bytes start eight characters in and
    // the line "ABC" is appended; the next line starts fourteen characters in.
    while (at + LINE_LENGTH_CHARS <= total) {
        unsigned char n = 0;
        if (!Hex::decode(receiptHex + at, 1, &n)) break;
        // N of three or less gives an empty line; text shorter than N announces gives a shortened
        // last line.
        const std::size_t textChars = n > LINE_HEAD_BYTES ? 2 * (n - LINE_HEAD_BYTES) : 0;
        const std::size_t start = at + LINE_LENGTH_CHARS + LINE_UNUSED_CHARS;
        // Stops on a count that does not decode or a line head past the end; the lines already
        // appended stay.
        if (start > total) break;
        const std::size_t count = textChars < total - start ? textChars : total - start;
        appendLine(receiptHex + start, count, text, capacity);
        at = start + textChars;
    }
    return 1;
}

const char* CalculateTechUsed(const char* posDataCode, int circuit) {
    // The POS data code needs at least seven characters; a shorter or null one gives an empty
    // code.
    if (posDataCode == nullptr || strnlen(posDataCode, TECH_POSITION + 1) <= TECH_POSITION)
        return "";
    for (const Technology& t : TECHNOLOGIES)
        if (posDataCode[TECH_POSITION] == t.mark)
            return circuit == CIRCUIT_PAGOBANCOMAT ? t.pagobancomat : t.other;
    return "";
}

int ExtractPanPagobancomat(const char* pan, char* out, std::size_t capacity) {
    if (pan == nullptr || out == nullptr) return 1;
    // The first five characters must be digits, or out stays unchanged; a shorter pan stops at its
    // NUL, which is no digit, so it is never read past.
    for (std::size_t i = 0; i < PAN_PREFIX; ++i)
        if (!std::isdigit(static_cast<unsigned char>(pan[i]))) return 1;
    // Example: "1234567890123456" becomes "12345/67890123": five digits, a slash and at most eight
    // more.
    const std::string text = std::string(pan, PAN_PREFIX) + "/" +
                             std::string(pan + PAN_PREFIX, strnlen(pan + PAN_PREFIX, PAN_REST));
    // Appended to out, which parsePayment has cleared beforehand.
    CastlesCb2::appendBounded(out, capacity, text.c_str(), text.size());
    return 1;
}

}  // namespace CastlesTransaction
