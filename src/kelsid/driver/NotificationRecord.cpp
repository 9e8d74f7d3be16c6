// Notification records of the terminal driver (see NotificationRecord.h).
#include "kelsid/driver/NotificationRecord.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/BoundedCopy.h"
#include "hostlink/SsaRecordText.h"
#include "kelsid/setup/KelsidConstants.h"
#include "kelsid/setup/KelsidLogs.h"

namespace NotificationRecord {

namespace {

// Log tags: the unit, then one tag for each record builder.
constexpr char TAG_UNIT[] = "[fz_pinpadthread]";
constexpr char TAG_FULL[] = "[BuildiBrevicartMsg]";
constexpr char TAG_NO_RECEIPT[] = "[BuildiBrevicartMsgWithOutScontrino]";
constexpr char TAG_TOTALS[] = "[BuildiBrevicartMsgChiTot]";

// Field 3 of a record: the acquirer code of a PagoBancomat payment, another card, a reversal, a
// closing or totals.
constexpr char ACQUIRER_PAGOBANCOMAT[] = "PGB";
constexpr char ACQUIRER_OTHER_CARD[] = "PGC";
constexpr char ACQUIRER_REVERSAL[] = "STN";
constexpr char ACQUIRER_CLOSING[] = "CHI";
constexpr char ACQUIRER_TOTALS[] = "TOT";
// Field 7 holds the technology. A reversal gets a single space, and totals or a closing get "99".
constexpr char TECHNOLOGY_PAGOBANCOMAT[] = "00";
constexpr char TECHNOLOGY_OTHER_CARD[] = "01";
constexpr char TECHNOLOGY_REVERSAL[] = " ";
constexpr char TECHNOLOGY_TOTALS[] = "99";
// These are the values of Payment::cardType that classify tells apart.
constexpr char CARD_PAGOBANCOMAT[] = "2";
constexpr char CARD_OTHER[] = "4";
constexpr char OUTCOME_APPROVED[] = "00";
constexpr char AUTH_LABEL[] = "AUT. ";
// Characters of the approval code read after AUTH_LABEL in the answer text.
constexpr int AUTH_CHARS = 6;
constexpr char TRANS_ID_FORMAT[] = "%06ld";
constexpr std::size_t TRANS_ID_SIZE = 24;  // a long in "%06ld" and the terminator
constexpr char TAG_CASTLES[] = "[BuildiBrevicartMsg_Castles]";
constexpr char CASTLES_NUMBER_FORMAT[] = "%06lu";
constexpr char CASTLES_TOTALS_FORMAT[] = "%lu";
// Six spaces fill the approval field of a Castles totals or closing record.
constexpr char NO_APPROVAL_CODE[] = "      ";

// Fields 1, 3 and 7 of a payment or reversal record.
struct Classification {
    const char* prefix;
    const char* acquirer;
    const char* technology;
};

bool same(const char* text, const char* expected) {
    return text != nullptr && std::strcmp(text, expected) == 0;
}

// A reversal is classified before the card type is looked at. A kind other than payment or
// reversal empties all three fields, prefix included. A payment with a card type other than "2" or
// "4" keeps the prefix but has an empty acquirer and technology.
Classification classify(const Payment& payment) {
    if (payment.kind == KIND_REVERSAL)
        return {SsaRecord::BODY_PREFIX, ACQUIRER_REVERSAL, TECHNOLOGY_REVERSAL};
    if (payment.kind != KIND_PAYMENT) return {"", "", ""};
    if (same(payment.cardType, CARD_PAGOBANCOMAT))
        return {SsaRecord::BODY_PREFIX, ACQUIRER_PAGOBANCOMAT, TECHNOLOGY_PAGOBANCOMAT};
    if (same(payment.cardType, CARD_OTHER))
        return {SsaRecord::BODY_PREFIX, ACQUIRER_OTHER_CARD, TECHNOLOGY_OTHER_CARD};
    return {SsaRecord::BODY_PREFIX, "", ""};
}

// Fields 1 to 14, which every record has.
struct Leading {
    Classification kind;
    const char* terminalId;
    long transId;
    SsaRecord::DateTime when;
    const char* amount;
    const char* card;
    const char* acquirerName = nullptr;     // field 8
    const char* operationNumber = nullptr;  // field 12
};

// Adds the fourteen fields in record order, and the currency and both outcome fields are the same
// in every record. The identifier is padded to six digits, so 42 becomes "000042", while a longer
// number keeps all its digits.
std::string leadingFields(const Leading& l) {
    char transId[TRANS_ID_SIZE];
    std::snprintf(transId, sizeof transId, TRANS_ID_FORMAT, l.transId);
    std::string body;
    SsaRecord::addField(body, l.kind.prefix);
    SsaRecord::addField(body, l.terminalId);
    SsaRecord::addField(body, l.kind.acquirer);
    SsaRecord::addField(body, transId);
    SsaRecord::addField(body, l.when.date);
    SsaRecord::addField(body, l.when.time);
    SsaRecord::addField(body, l.kind.technology);
    SsaRecord::addField(body, l.acquirerName);
    SsaRecord::addField(body, DIVISA);
    SsaRecord::addField(body, l.amount);
    SsaRecord::addField(body, l.card);
    SsaRecord::addField(body, l.operationNumber);
    SsaRecord::addField(body, SsaRecord::OUTCOME_OK);
    SsaRecord::addField(body, SsaRecord::OUTCOME_DESCRIPTION);
    return body;
}

// strnlen stops at CARD_MAX + 1, so a longer or unterminated number is read no further than that
// and fails. A null number counts as length 0.
bool cardAccepted(const char* card) {
    const std::size_t len = card != nullptr ? strnlen(card, CARD_MAX + 1) : 0;
    return len >= CARD_MIN && len <= CARD_MAX;
}

// The transaction-identifier data waiting for a record (logged when there is some).
std::string pendingTransIdent(const Globals& globals, const char* tag) {
    // The text ends at the first zero byte or after transIdentSize characters, whichever comes
    // first. It is copied, so clearing the buffer later does not change it.
    if (globals.transIdent == nullptr) return std::string();
    std::string data(globals.transIdent, strnlen(globals.transIdent, globals.transIdentSize));
    if (!data.empty())
        Log::Pinpad::logInfo("%s %s Transaction Dati Agg: %s", TAG_UNIT, tag, data.c_str());
    return data;
}

// Hands the record over whole, then lets it consume the transaction-identifier data.
int commit(const std::string& record, Globals& globals, char* out, std::size_t capacity,
           const char* tag) {
    // The data is zeroed only after the record was appended, so a record that does not fit leaves
    // the data for the next record.
    if (!SsaRecord::appendRecord(out, capacity, record)) {
        Log::Pinpad::logWarn("%s %s record of %zu characters does not fit its buffer of %zu",
                             TAG_UNIT, tag, record.size(), capacity);
        return 0;
    }
    if (globals.transIdent != nullptr) std::memset(globals.transIdent, 0, globals.transIdentSize);
    Log::Pinpad::logInfo("%s %s %s", TAG_UNIT, tag, record.c_str());
    return 1;
}

// The frame's text ends at its first zero byte or after length bytes.
std::string answerText(const Answer& frame) {
    if (frame.bytes == nullptr) return std::string();
    return std::string(frame.bytes, strnlen(frame.bytes, frame.length));
}

// The code starts zeroed, so it stays empty unless the payment or reversal was approved with "00".
std::string authorizationCode(const Payment& payment, const std::string& frame) {
    char code[AUTH_CHARS + 1] = {0};
    const bool known = payment.kind == KIND_PAYMENT || payment.kind == KIND_REVERSAL;
    if (known && same(payment.outcome, OUTCOME_APPROVED))
        SsaRecord::GetValueFromString(frame.c_str(), AUTH_LABEL, code, sizeof code, AUTH_CHARS);
    return code;
}

// A Castles payment takes its technology from the record, not from the card type. A reversal gets
// an empty technology where classify gives a space, and totals and closing share "99".
Classification castlesKind(const Castles& c) {
    switch (c.kind) {
        case KIND_PAYMENT:
            return {SsaRecord::BODY_PREFIX,
                    c.pagobancomat ? ACQUIRER_PAGOBANCOMAT : ACQUIRER_OTHER_CARD, c.technology};
        case KIND_REVERSAL:
            return {SsaRecord::BODY_PREFIX, ACQUIRER_REVERSAL, ""};
        case KIND_TOTALS:
            return {SsaRecord::BODY_PREFIX, ACQUIRER_TOTALS, TECHNOLOGY_TOTALS};
        case KIND_CLOSING:
            return {SsaRecord::BODY_PREFIX, ACQUIRER_CLOSING, TECHNOLOGY_TOTALS};
        default:
            return {SsaRecord::BODY_PREFIX, "", ""};
    }
}

// snprintf cuts the text to TRANS_ID_SIZE - 1 characters.
std::string formatted(const char* format, unsigned long value) {
    char text[TRANS_ID_SIZE];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

// With notifications off, out is emptied and 1 is returned with no record. A card number outside
// CARD_MIN..CARD_MAX returns 0 and leaves out untouched. Date and time come from the answer text,
// and the authorization code, the pending identifier data, the receipt and the trailer follow the
// fourteen leading fields.
int BuildiBrevicartMsg(const Payment& payment, const Answer& frame, const char* receipt,
                       Globals& globals, char* out, std::size_t capacity) {
    if (globals.notifications == 0) {
        Log::Pinpad::logInfo("%s %s SSA_NOTIFICATIONS is disabled. Skipping BuildiBrevicartMsg..",
                             TAG_UNIT, TAG_FULL);
        if (out != nullptr && capacity > 0) out[0] = '\0';
        return 1;
    }
    if (!cardAccepted(payment.cardNumber)) return 0;
    const std::string text = answerText(frame);
    const Leading leading{classify(payment), payment.terminalId,
                          globals.transId,   SsaRecord::answerDateTime(text.c_str()),
                          payment.amount,    SsaRecord::recordedCardNumber(payment.cardNumber)};
    std::string body = leadingFields(leading);
    SsaRecord::addField(body, authorizationCode(payment, text).c_str());
    SsaRecord::addField(body, pendingTransIdent(globals, TAG_FULL).c_str());
    SsaRecord::addField(body, receipt);
    SsaRecord::addField(body, SsaRecord::TRAILER);
    // The record head tells whether the receipt field has text.
    const bool withReceipt = receipt != nullptr && *receipt != '\0';
    return commit(SsaRecord::recordHead(withReceipt, globals.versionDigits) + body, globals, out,
                  capacity, TAG_FULL);
}

int BuildiBrevicartMsgWithOutScontrino(const Payment& payment, Globals& globals, char* out,
                                       std::size_t capacity) {
    if (!cardAccepted(payment.cardNumber)) return 0;
    Classification kind = classify(payment);
    // With no acquirer the record also loses its prefix. An unknown card type therefore leaves
    // field 1 empty here, while BuildiBrevicartMsg keeps it.
    if (*kind.acquirer == '\0') kind.prefix = "";
    // Date and time come from the local clock, since this record has no answer to read them from.
    const Leading leading{kind,
                          payment.terminalId,
                          globals.transId,
                          SsaRecord::currentDateTime(),
                          payment.amount,
                          SsaRecord::recordedCardNumber(payment.cardNumber)};
    std::string body = leadingFields(leading);
    // Field 15, the authorization code, is left empty. The identifier field is added only when
    // there is data, and no receipt or trailer field follows.
    SsaRecord::addField(body, "");
    const std::string transIdent = pendingTransIdent(globals, TAG_NO_RECEIPT);
    if (!transIdent.empty()) SsaRecord::addField(body, transIdent.c_str());
    return commit(SsaRecord::recordHead(false, globals.versionDigits) + body, globals, out,
                  capacity, TAG_NO_RECEIPT);
}

// There is no card check, because a totals record carries no card. Fields 15 to 17 stay empty
// before the trailer.
int BuildiBrevicartMsgChiTot(const Totals& totals, const Answer& frame, int receiptLength,
                             Globals& globals, char* out, std::size_t capacity) {
    // Any other kind keeps the prefix but leaves the acquirer empty.
    const char* acquirer = totals.kind == KIND_CLOSING  ? ACQUIRER_CLOSING
                           : totals.kind == KIND_TOTALS ? ACQUIRER_TOTALS
                                                        : "";
    // The answer's date and time are used only when the receipt has at least one character;
    // otherwise the local clock gives them.
    const SsaRecord::DateTime when = receiptLength >= 1
                                         ? SsaRecord::answerDateTime(answerText(frame).c_str())
                                         : SsaRecord::currentDateTime();
    const Leading leading{{SsaRecord::BODY_PREFIX, acquirer, TECHNOLOGY_TOTALS},
                          totals.terminalId,
                          globals.transId,
                          when,
                          totals.hostTotal,
                          ""};
    std::string body = leadingFields(leading);
    SsaRecord::addField(body, "");
    SsaRecord::addField(body, "");
    SsaRecord::addField(body, "");
    SsaRecord::addField(body, SsaRecord::TRAILER);
    return commit(SsaRecord::recordHead(false, globals.versionDigits) + body, globals, out,
                  capacity, TAG_TOTALS);
}

// Only a payment or a reversal needs an accepted card number. Date and time come from the Castles
// record, and field 4 comes from c.recordNumber instead of globals.transId. Field 12 is the
// operation number padded to six digits, so 7 becomes "000007". Totals and closing put the totals
// count in the amount field, with an empty card and acquirer name.
int BuildiBrevicartMsg_Castles(const Castles& c, Globals& globals, char* out,
                               std::size_t capacity) {
    const bool card = c.kind == KIND_PAYMENT || c.kind == KIND_REVERSAL;
    if (card && !cardAccepted(c.cardNumber)) return 0;
    SsaRecord::DateTime when{};
    copyText(when.date, sizeof when.date, c.date);
    copyText(when.time, sizeof when.time, c.time);
    const std::string totals = formatted(CASTLES_TOTALS_FORMAT, c.totals);
    const std::string number = formatted(CASTLES_NUMBER_FORMAT, c.operationNumber);
    Leading leading{castlesKind(c),
                    c.terminalId,
                    c.recordNumber,
                    when,
                    card ? c.amount : totals.c_str(),
                    card ? SsaRecord::recordedCardNumber(c.cardNumber) : "",
                    c.kind == KIND_PAYMENT ? c.acquirerName : "",
                    number.c_str()};
    std::string body = leadingFields(leading);
    // Unlike BuildiBrevicartMsg, no trailer field follows the receipt here.
    SsaRecord::addField(body, card ? c.approvalCode : NO_APPROVAL_CODE);
    SsaRecord::addField(body, pendingTransIdent(globals, TAG_CASTLES).c_str());
    SsaRecord::addField(body, c.receipt);
    const bool withReceipt = c.receipt != nullptr && *c.receipt != '\0';
    return commit(SsaRecord::recordHead(withReceipt, globals.versionDigits) + body, globals, out,
                  capacity, TAG_CASTLES);
}

}  // namespace NotificationRecord
