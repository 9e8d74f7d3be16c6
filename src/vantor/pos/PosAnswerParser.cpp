// The Ingenico answers vantor's PIN pad driver takes apart: the amount request and the payment
// result of a card payment, and the result of a PagoPA payment. Every field is read within the
// bytes received; a receipt is taken only when all of it, ETX and LRC arrived.

#include "base/UtilityText.h"
#include "config/IniDidazizo.h"
#include "log/HostLogger.h"
#include "terminal/LengthRule.h"
#include "vantor/pos/PosMessageManager.h"
#include "vantor/pos/PosOperation.h"

namespace Pos {

namespace {

constexpr char TAG_UNIT[] = "[PosMessageManager]";
// Frame layout used below: the terminal id is in bytes 1 to 8, the message code at byte 10 and the
// two outcome bytes at 11 and 12.
constexpr std::size_t TERMINAL_ID_AT = 1;
constexpr std::size_t TERMINAL_ID_LENGTH = 8;
constexpr std::size_t CODE_AT = 10;
constexpr std::size_t OUTCOME_AT = 11;
constexpr std::size_t OUTCOME_LENGTH = 2;
constexpr std::size_t AMOUNT_REQUEST_BYTES = 13;
// From 54 bytes up, the card number (bytes 13 to 31) and the card kind byte at 32 are always
// inside the frame.
constexpr std::size_t PAYMENT_SHORTEST = 54;  // longer than 53 bytes
constexpr std::size_t CARD_AT = 13;
constexpr std::size_t CARD_LENGTH = 19;
constexpr std::size_t CARD_KIND_AT = 32;
// From 128 bytes up, the 36-byte description (bytes 13 to 48) is always inside the frame.
constexpr std::size_t PAGOPA_SHORTEST = 128;  // longer than 127 bytes
constexpr std::size_t DESCRIPTION_AT = 13;
constexpr std::size_t DESCRIPTION_LENGTH = 36;
constexpr char APPROVED[] = "00";
constexpr char OK[] = "OK";
constexpr char KO[] = "KO";
constexpr char DEBIT_APPLICATION[] = "A0000001410001";
constexpr char DEBIT_CARD = '2';
constexpr char OTHER_CARD = '4';

// Returns empty when at is past the end. substr clips the length, so a short frame yields a
// shorter field instead of throwing.
std::string field(const std::string& frame, std::size_t at, std::size_t length) {
    return at < frame.size() ? frame.substr(at, length) : std::string();
}

// The receipt length at lengthAt and whether its bytes, ETX and LRC are all in frame.
struct Receipt {
    std::size_t length = 0;
    bool whole = false;
};

// A first length byte that is not a digit is only logged; it reads as 0 when lengthAt is past the
// end. LengthRule::lengthField still takes the length, and whole needs the frame to reach the size
// LengthRule::lengthened computes.
Receipt receiptOf(const std::string& frame, const LengthRule::ReceiptHead& head) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(frame.data());
    Receipt receipt;
    const unsigned char first = head.lengthAt < frame.size() ? bytes[head.lengthAt] : 0;
    if (first < '0' || first > '9')
        Log::Host::logError("Lunghezza scontrino non numerica: %s",
                            field(frame, head.lengthAt, LengthRule::LENGTH_DIGITS).c_str());
    receipt.length = LengthRule::lengthField(bytes, frame.size(), head.lengthAt);
    receipt.whole = frame.size() >= LengthRule::lengthened(head, bytes, frame.size());
    return receipt;
}

}  // namespace

// outcome and next are reset before the dispatch, so every false return leaves KO and an empty
// next. Only the card payment fills next, and only for the amount request.
bool PosMessageManager::scomponiMsgInIngenico(int type, const std::string& frame,
                                              std::string& outcome, MsgInData& next) {
    outcome = KO;
    next = MsgInData();
    if (type == TipoOperazione::PAGAMENTO) return parsePayment(frame, outcome, next);
    if (type == TipoOperazione::PAGAMENTO_POSPA) return parsePagoPa(frame, outcome);
    Log::Host::logWarn("Il tipo Operazione non è gestito nella scomposizione del messaggio (%s)",
                       TipoOperazioneToString(type).c_str());
    return false;
}

bool PosMessageManager::parsePayment(const std::string& frame, std::string& outcome,
                                     MsgInData& next) {
    // A frame of 10 bytes or fewer has no code, so it reaches the unexpected-code branch with a
    // NUL code.
    const char code = frame.size() > CODE_AT ? frame[CODE_AT] : '\0';
    if (code == 'I') {
        // An amount request ('I') must be exactly 13 bytes. It answers with the IMPORTO message
        // built into next, and outcome turns OK only when that build succeeds.
        if (frame.size() != AMOUNT_REQUEST_BYTES) {
            Log::Host::logError("Ricevuto messaggio di richiesta importo errato");
            return false;
        }
        const std::string terminalId = field(frame, TERMINAL_ID_AT, TERMINAL_ID_LENGTH);
        if (!creaMsgOperazioniINGENICO(TipoOperazione::IMPORTO, terminalId, 1, next)) return false;
        outcome = OK;
        return true;
    }
    if (code == 'P') return parsePaymentResult(frame, outcome);
    Log::Host::logError("Ricevuto un messaggio con codice (%s) inaspettato",
                        std::string(1, code).c_str());
    return false;
}

bool PosMessageManager::parsePaymentResult(const std::string& frame, std::string& outcome) {
    if (frame.size() < PAYMENT_SHORTEST) {
        Log::Host::logError("Ricevuto messaggio di esito pagamento errato");
        return false;
    }
    // Checked before any field is read, so a frame that was cut short produces no response at all.
    const Receipt receipt = receiptOf(frame, LengthRule::PAYMENT_HEAD);
    if (!receipt.whole) {
        Log::Host::logError("Ricevuto messaggio di esito pagamento errato");
        return false;
    }
    const std::string terminalId = field(frame, TERMINAL_ID_AT, TERMINAL_ID_LENGTH);
    const std::string code = field(frame, OUTCOME_AT, OUTCOME_LENGTH);
    const std::string card = field(frame, CARD_AT, CARD_LENGTH);
    // Only the outcome "00" approves. finalResponse starts as terminal;amount;OK or KO;;; with the
    // amount as 12 zero-padded digits: terminal 12345678 and importo 1500 give
    // "12345678;000000001500;OK;;;".
    const bool approved = code == APPROVED;
    finalResponse =
        terminalId + ";" + formatLong("%012ld", importo) + ";" + (approved ? OK : KO) + ";;;";
    if (approved) SalvaTermidImporto(TERMIDLOGFILE, terminalId);
    // There are three endings. A receipt is converted and appended. Without a receipt, an approved
    // payment gets the fixed PAGAMENTO ESEGUITO line and a declined one gets "PAGAMENTO NON
    // ESEGUITO;". A notification is built only when notifica is set and the payment is approved.
    if (receipt.length > 0) {
        std::string converted;
        EstraiScontrino(frame.substr(LengthRule::PAYMENT_HEAD.head, receipt.length), converted);
        finalResponse += converted;
        // The card kind is '2' when the converted receipt contains DEBIT_APPLICATION, otherwise
        // '4'. Without a receipt, the kind is taken from byte 32 of the frame instead.
        const char kind =
            converted.find(DEBIT_APPLICATION) != std::string::npos ? DEBIT_CARD : OTHER_CARD;
        if (notifica && approved)
            BuildiBrevicartMsg(importo, code, card, kind, terminalId, frame, ssaResponse,
                               converted);
    } else if (approved) {
        finalResponse += "\nPAGAMENTO ESEGUITO\n";
        if (notifica)
            BuildiBrevicartMsgWithOutScontrino(importo, code, card, frame[CARD_KIND_AT], terminalId,
                                               ssaResponse);
    } else {
        Log::Host::logWarn("Scontrino non presente");
        finalResponse += "PAGAMENTO NON ESEGUITO;";
    }
    outcome = approved ? OK : KO;
    return true;
}

bool PosMessageManager::parsePagoPa(const std::string& frame, std::string& outcome) {
    const char code = frame.size() > CODE_AT ? frame[CODE_AT] : '\0';
    if (code != 'A') {
        Log::Host::logError("Ricevuto un messaggio con codice (%s) inaspettato",
                            std::string(1, code).c_str());
        return false;
    }
    if (frame.size() < PAGOPA_SHORTEST) {
        Log::Host::logError("Ricevuto un messaggio di lunghezza (%d) errata",
                            static_cast<int>(frame.size()));
        return false;
    }
    const Receipt receipt = receiptOf(frame, LengthRule::PAGOPA_HEAD);
    if (!receipt.whole) {
        Log::Host::logError("Ricevuto un messaggio di lunghezza (%d) errata",
                            static_cast<int>(frame.size()));
        return false;
    }
    // outcome carries the two received bytes unchanged, while finalResponse maps anything other
    // than exactly "OK" to KO.
    const std::string received = field(frame, OUTCOME_AT, OUTCOME_LENGTH);
    const std::string description = Utility::trim(field(frame, DESCRIPTION_AT, DESCRIPTION_LENGTH));
    finalResponse = std::string(received == OK ? OK : KO) + ";" + description + ";";
    // The receipt bytes are appended as received, without the EstraiScontrino conversion used for
    // card payments. With no receipt, a fixed "00000000;0;" followed by the description is
    // appended instead.
    if (receipt.length > 0) {
        finalResponse += frame.substr(LengthRule::PAGOPA_HEAD.head, receipt.length);
    } else {
        finalResponse += "00000000;0;" + description;
    }
    outcome = received;
    Log::Host::logInfo("%s %s Operazione PagamentoPosPA scomposta. msgParsato: %s", TAG_UNIT,
                       "[scomponiMsgInIngenico]", finalResponse.c_str());
    return true;
}

}  // namespace Pos
