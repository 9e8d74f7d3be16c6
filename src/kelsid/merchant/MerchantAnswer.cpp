// Reading the merchant server's answers and preparing their QR data (see MerchantAnswer.h).
#include "kelsid/merchant/MerchantAnswer.h"

#include <cstring>

#include "base/Base64.h"
#include "base/BoundedCopy.h"
#include "kelsid/setup/KelsidText.h"

namespace {

constexpr char DOLLAR = '$';
constexpr char SEMICOLON = ';';
constexpr char DASH = '-';
constexpr char BAR = '|';
constexpr char DOT = '.';

// Field numbers passed to Kelsid::getFieldCSV, in the header's numbering; the status outcome (3)
// and the payment terminal id (1) are counted inside the message field, not the whole answer.
constexpr int PAYMENT_OUTCOME_FIELD = 4;
constexpr int PAYMENT_TYPE_FIELD = 6;
constexpr int PAYMENT_MESSAGE_FIELD = 7;
constexpr int MESSAGE_TERMINAL_FIELD = 1;
constexpr int STATUS_FIELD = 4;
constexpr int STATUS_MESSAGE_FIELD = 6;
constexpr int STATUS_OUTCOME_FIELD = 3;
constexpr int ADVANCED_TEXT_FIELD = 4;
constexpr int TEXT_OUTCOME_FIELD = 1;
constexpr int TEXT_DESCRIPTION_FIELD = 2;
constexpr int TEXT_PAYMENT_ID_FIELD = 3;
constexpr int TEXT_QR_FIELD = 4;
constexpr int QR_CODE_FIELD = 2;
constexpr int QR_DOT_FLAG_FIELD = 4;

constexpr int BASE64_FROM_PAY_TYPE = 7;  // pay types above 6 carry a Base64 code
constexpr char LINK_MARK[] = "http";
// A dot flag of "1" makes prepareQrData turn every '.' into '-', even when the data holds a link.
constexpr char DOT_FLAG_ALWAYS[] = "1";

// Field n of text separated by sep into out (size bytes), empty when missing; cut to fit.
template <std::size_t N>
void field(int n, const char* text, char (&out)[N], char sep) {
    // Cleared first so out is an empty string if getFieldCSV writes nothing; a null text is read
    // as empty, so all its fields come out empty.
    out[0] = '\0';
    Kelsid::getFieldCSV(n, text != nullptr ? text : "", out, static_cast<int>(N), sep);
}

// Works in place and keeps the length, so no capacity is needed: "a.b.c" becomes "a-b-c".
void replaceDots(char* text) {
    for (char* p = text; *p != '\0'; ++p)
        if (*p == DOT) *p = DASH;
}

// An empty '|' field 2 returns 1 and leaves the data untouched; otherwise the Base64 text is
// decoded and PelReplace swaps it for the decoded bytes, and PelReplace's result is the return
// value.
int decodeCodeField(char* qrData, std::size_t capacity) {
    char encoded[MerchantAnswer::QR_FIELD_SIZE];
    field(QR_CODE_FIELD, qrData, encoded, BAR);
    if (encoded[0] == '\0') return 1;
    unsigned char decoded[MerchantAnswer::QR_FIELD_SIZE];
    Base64::decode(encoded, decoded, sizeof decoded);
    return PelReplace(qrData, capacity, encoded, reinterpret_cast<const char*>(decoded));
}

}  // namespace

namespace MerchantAnswer {

void readPayment(const char* clear, Payment& out) {
    field(PAYMENT_OUTCOME_FIELD, clear, out.outcome, DOLLAR);
    field(PAYMENT_TYPE_FIELD, clear, out.type, DOLLAR);
    field(PAYMENT_MESSAGE_FIELD, clear, out.message, DOLLAR);
    // Reads from out.message, so it must come after the line above; the terminal id is field 1 of
    // the message as already cut to MESSAGE_SIZE.
    field(MESSAGE_TERMINAL_FIELD, out.message, out.terminalId, SEMICOLON);
}

bool accepted(const Payment& answer) {
    return std::strcmp(answer.outcome, OUTCOME_OK) == 0;
}

bool toConfirm(const Payment& answer) {
    return accepted(answer) && std::strcmp(answer.type, TYPE_TO_CONFIRM) == 0;
}

void readStatus(const char* clear, Status& out) {
    field(STATUS_FIELD, clear, out.status, DOLLAR);
    field(STATUS_MESSAGE_FIELD, clear, out.message, DOLLAR);
    field(STATUS_OUTCOME_FIELD, out.message, out.outcome, SEMICOLON);
}

// Only "OX" counts as waiting; any other status, an empty one included, ends the polling in
// GetStatusPaymentDTP.
bool pending(const Status& answer) {
    return std::strcmp(answer.status, OUTCOME_WAITING) == 0;
}

void readAdvanced(const char* clear, Advanced& out) {
    char text[TEXT_SIZE];
    field(ADVANCED_TEXT_FIELD, clear, text, SEMICOLON);
    readAdvancedText(text, out);
}

// The text is copied into out.text first and every field is read from that copy, so a null text
// gives all fields empty.
void readAdvancedText(const char* text, Advanced& out) {
    copyText(out.text, sizeof out.text, text != nullptr ? text : "");
    field(TEXT_OUTCOME_FIELD, out.text, out.outcome, DASH);
    field(TEXT_DESCRIPTION_FIELD, out.text, out.description, DASH);
    field(TEXT_PAYMENT_ID_FIELD, out.text, out.paymentId, DASH);
    field(TEXT_QR_FIELD, out.text, out.qrData, DASH);
}

int prepareQrData(char* qrData, std::size_t capacity, int payType) {
    if (qrData == nullptr || capacity == 0) return 0;
    if (payType >= BASE64_FROM_PAY_TYPE) return decodeCodeField(qrData, capacity);
    char flag[DOT_FLAG_SIZE];
    field(QR_DOT_FLAG_FIELD, qrData, flag, BAR);
    const bool always = std::strcmp(flag, DOT_FLAG_ALWAYS) == 0;
    const bool unlessLink = flag[0] == '\0' && std::strstr(qrData, LINK_MARK) == nullptr;
    if (always || unlessLink) replaceDots(qrData);
    return 1;
}

}  // namespace MerchantAnswer
