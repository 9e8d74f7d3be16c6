// The notification records of approved card payments made through vantor's PIN pad driver,
// with and without the terminal's receipt, built on the record building blocks the SSA link shares.
#include <algorithm>

#include "base/UtilityText.h"
#include "hostlink/SsaRecordText.h"
#include "log/HostLogger.h"
#include "vantor/pos/PosMessageManager.h"
#include "vantor/pos/PosOperation.h"

namespace Pos {

namespace {

constexpr char DEBIT_OPERATION[] = "PGB";
constexpr char CARD_OPERATION[] = "PGC";
constexpr char DEBIT_TECHNOLOGY[] = "00";
constexpr char CARD_TECHNOLOGY[] = "01";
constexpr char AUTH_LABEL[] = "AUT. ";
constexpr int AUTH_CHARS = 6;
// Only cardKind '2' and '4' fill fields 1, 3 and 7. kindOf gives any other kind three empty
// strings, and the record is still built with those fields empty.
constexpr char DEBIT_CARD = '2';
constexpr char OTHER_CARD = '4';

// Fields 1, 3 and 7 by card kind.
struct Kind {
    const char* prefix;
    const char* operation;
    const char* technology;
};

Kind kindOf(char cardKind) {
    if (cardKind == DEBIT_CARD) return {SsaRecord::BODY_PREFIX, DEBIT_OPERATION, DEBIT_TECHNOLOGY};
    if (cardKind == OTHER_CARD) return {SsaRecord::BODY_PREFIX, CARD_OPERATION, CARD_TECHNOLOGY};
    return {"", "", ""};
}

// Fields 2 to 14 after the prefix.
struct Body {
    Kind kind;
    const std::string& terminalId;
    long transId;
    const SsaRecord::DateTime& when;
    const std::string& amount;
    const std::string& card;
};

// The order of the addField calls is the field order of the record. Field 4 is transId in at least
// 6 digits (42 gives "000042"), and fields 8 and 12 are always empty.
std::string leadingFields(const Body& b) {
    std::string body;
    SsaRecord::addField(body, b.kind.prefix);
    SsaRecord::addField(body, b.terminalId.c_str());
    SsaRecord::addField(body, b.kind.operation);
    SsaRecord::addField(body, formatLong("%06ld", b.transId).c_str());
    SsaRecord::addField(body, b.when.date);
    SsaRecord::addField(body, b.when.time);
    SsaRecord::addField(body, b.kind.technology);
    SsaRecord::addField(body, "");
    SsaRecord::addField(body, SsaRecord::CURRENCY_TEXT);
    SsaRecord::addField(body, b.amount.c_str());
    SsaRecord::addField(body, SsaRecord::recordedCardNumber(b.card.c_str()));
    SsaRecord::addField(body, "");
    SsaRecord::addField(body, SsaRecord::OUTCOME_OK);
    SsaRecord::addField(body, SsaRecord::OUTCOME_DESCRIPTION);
    return body;
}

// The whole answer as text: a 0x00 inside its receipt is a line end, so the labels after it
// are still found.
std::string answerText(const std::string& answer) {
    std::string text = answer;
    std::replace(text.begin(), text.end(), '\0', '\n');
    return text;
}

std::string head(bool withReceipt) {
    return SsaRecord::recordHead(withReceipt, Utility::getLibVersionOnlyDigits().c_str());
}

}  // namespace

bool PosMessageManager::BuildiBrevicartMsg(long amount, const std::string& /*code*/,
                                           const std::string& card, char cardKind,
                                           const std::string& terminalId, const std::string& answer,
                                           std::string& record, const std::string& receipt) {
    const std::string text = answerText(answer);
    // The date and time are read from the answer itself, not from the clock.
    const SsaRecord::DateTime when = SsaRecord::answerDateTime(text.c_str());
    // For example, 1250 gives "00001250".
    const std::string amountText = formatLong("%08ld", amount);
    std::string body =
        leadingFields(Body{kindOf(cardKind), terminalId, transId, when, amountText, card});
    // The buffer is zero-filled and one byte longer than the code, so it holds a terminated string
    // of up to 6 characters even when nothing is written into it.
    char auth[AUTH_CHARS + 1] = {0};
    SsaRecord::GetValueFromString(text.c_str(), AUTH_LABEL, auth, sizeof auth, AUTH_CHARS);
    SsaRecord::addField(body, auth);
    SsaRecord::addField(body, datiAggiuntivi.c_str());
    SsaRecord::addField(body, receipt.c_str());
    SsaRecord::addField(body, SsaRecord::TRAILER);
    // The head is marked as having a receipt only when receipt is non-empty. With an empty
    // receipt, the receipt field and the trailer are still appended.
    record = head(!receipt.empty()) + body;
    Log::Host::logInfo("[PosMessageManager] [BuildiBrevicartMsg] %s", record.c_str());
    return true;
}

bool PosMessageManager::BuildiBrevicartMsgWithOutScontrino(long amount, const std::string& /*code*/,
                                                           const std::string& card, char cardKind,
                                                           const std::string& terminalId,
                                                           std::string& record) {
    // There is no answer to read the date and time from, so the current ones are used.
    const SsaRecord::DateTime when = SsaRecord::currentDateTime();
    // The amount of a record without receipt is padded to two digits only.
    const std::string amountText = formatLong("%02ld", amount);
    std::string body =
        leadingFields(Body{kindOf(cardKind), terminalId, transId, when, amountText, card});
    // The authorisation field stays empty. This record carries no receipt field and no trailer.
    SsaRecord::addField(body, "");
    SsaRecord::addField(body, datiAggiuntivi.c_str());
    record = head(false) + body;
    Log::Host::logInfo("[PosMessageManager] [BuildiBrevicartMsgWithOutScontrino] %s",
                       record.c_str());
    return true;
}

}  // namespace Pos
