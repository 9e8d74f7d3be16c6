// The Ingenico-family answer of a meal-voucher operation or a celiac-voucher payment ("B"):
// one '$'-separated outcome text appended to the receipt store, or the failure text of the
// operation when the answer is not usable.
#include <cstring>
#include <string>

#include "kelsid/families/IngenicoParser.h"
#include "kelsid/front/ResultStore.h"
#include "kelsid/setup/AnswerTexts.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/TerminalOperations.h"

namespace IngenicoParser {

namespace {

using IngenicoAnswer::Frame;

constexpr char VOUCHER_APPROVED[] = "OK";
constexpr char APPROVED[] = "00";
constexpr char REFUSED[] = "01";
// Every refusal of a voucher answer passes this text to compilaMsgErroreGemOrv for the failure
// text.
constexpr char WRONG_ANSWER[] = " Messaggio non corretto ";
constexpr std::size_t FAILURE_TEXT_SIZE = 128;

// Where the parts of an answer lie once its list length is known.
struct Layout {
    std::size_t listLength;
    std::size_t fieldAt;
    std::size_t companyAt;
    std::size_t receiptLengthAt;
    std::size_t receiptAt;
};

Layout layoutOf(const Frame& frame, bool celiac) {
    using namespace IngenicoAnswer;
    Layout l{};
    // A celiac answer carries its list length at its own offset and width. For example, a list
    // length of 20 puts the field at LIST_AT + 20 + FIELD_AFTER_LIST.
    l.listLength = celiac ? frame.number(CELIAC_LIST_LENGTH_AT, CELIAC_LIST_LENGTH_WIDTH)
                          : frame.number(LIST_LENGTH_AT, LENGTH_WIDTH);
    const std::size_t afterList = LIST_AT + l.listLength;
    l.fieldAt = afterList + FIELD_AFTER_LIST;
    l.companyAt = afterList + COMPANY_AFTER_LIST;
    l.receiptLengthAt = afterList + RECEIPT_LENGTH_AFTER_LIST;
    l.receiptAt = afterList + RECEIPT_AFTER_LIST;
    return l;
}

void storeFailureText(int op) {
    char text[FAILURE_TEXT_SIZE];
    // The failure text is appended to the receipt store only when compilaMsgErroreGemOrv returns
    // 1; otherwise nothing is stored.
    if (Port232::compilaMsgErroreGemOrv(WRONG_ANSWER, text, sizeof text, op) == 1)
        setcScontr(text, true);
}

int refuseCode(const Call& call, bool celiac) {
    const std::string shown = call.frame.shown(false);
    if (celiac) {
        Log::Pinpad::logInfo(
            "%s %s Ricevuto messaggio per l'operazione di pagamentoBPE senza codice B : %s",
            TAG_UNIT, TAG_PARSER, shown.c_str());
    } else {
        Log::Pinpad::logInfo(
            "%s %s Ricevuto messaggio per l'operazione di pagamentoBPE senza codice B: %s",
            TAG_UNIT, TAG_PARSER, shown.c_str());
    }
    // This refusal leaves the await and the outcome as they were, as do the other voucher
    // refusals.
    storeFailureText(call.op);
    return 0;
}

int refuseLength(const Call& call, bool celiac) {
    const std::string shown = call.frame.shown(false);
    if (celiac) {
        Log::Pinpad::logInfo(
            "%s %s Ricevuto messaggio di esito pagamento con lunghezza non censita : %s", TAG_UNIT,
            TAG_PARSER, shown.c_str());
    } else {
        Log::Pinpad::logInfo(
            "%s %s Ricevuto messaggio di esito pagamento con lunghezza non censita: %s", TAG_UNIT,
            TAG_PARSER, shown.c_str());
    }
    storeFailureText(call.op);
    return 0;
}

int refuseDeclared(const Call& call, std::size_t declared) {
    warnDeclaredLength(call, declared);
    storeFailureText(call.op);
    return 0;
}

// A field of the answer without its leading and trailing white space, in size bytes (so a
// field that fills its width keeps one character less).
void trimmedField(const Frame& frame, std::size_t at, std::size_t width, char* out,
                  std::size_t size) {
    char raw[IngenicoAnswer::DESCRIPTION_WIDTH + 1];
    frame.text(at, width, raw, sizeof raw);
    Port232::trimwhitespace(out, size, raw);
}

}  // namespace

int voucher(Call& call) {
    using namespace IngenicoAnswer;
    const bool celiac = call.op == TerminalOp::PAGAMENTO_CELIACHIA;
    // Before any field is read, the code must be 'B' and the length above
    // VOUCHER_SHORTEST_REFUSED, and the frame must hold both the receipt length field and the
    // declared receipt.
    if (call.code != 'B') return refuseCode(call, celiac);
    if (call.frame.length() <= VOUCHER_SHORTEST_REFUSED) return refuseLength(call, celiac);
    const Layout l = layoutOf(call.frame, celiac);
    // The receipt length field's own place depends on the list length, so a list length that
    // pushes it past the frame is reported as the declared length.
    if (!call.frame.holds(l.receiptLengthAt + LENGTH_WIDTH))
        return refuseDeclared(call, l.listLength);
    const std::size_t declared = call.frame.number(l.receiptLengthAt, LENGTH_WIDTH);
    if (!call.frame.holds(l.receiptAt + declared)) return refuseDeclared(call, declared);

    char outcome[OUTCOME_WIDTH + 1];
    call.frame.text(OUTCOME_AT, OUTCOME_WIDTH, outcome, sizeof outcome);
    // description and company get one byte less than their width, so a field that fills its width
    // loses its last character.
    char description[DESCRIPTION_WIDTH];
    trimmedField(call.frame, DESCRIPTION_AT, DESCRIPTION_WIDTH, description, sizeof description);
    char field[FIELD_WIDTH + 1];
    call.frame.text(l.fieldAt, FIELD_WIDTH, field, sizeof field);
    char company[COMPANY_WIDTH];
    trimmedField(call.frame, l.companyAt, COMPANY_WIDTH, company, sizeof company);

    // A voucher outcome is the text "OK", mapped below to the common "00" or "01".
    const bool approved = std::strcmp(outcome, VOUCHER_APPROVED) == 0;
    const char* bytes = call.frame.bytes();
    // The list and the receipt are passed as pointers into the frame with their lengths, without
    // conversion.
    const AnswerTexts::Voucher v{approved, description, bytes + LIST_AT,     l.listLength,
                                 field,    company,     bytes + l.receiptAt, declared};
    char text[Port232::CELIAC_TEXT_SIZE];
    // text has CELIAC_TEXT_SIZE bytes, and the meal-voucher builder is given
    // MEAL_VOUCHER_TEXT_SIZE as its limit.
    const std::size_t built =
        celiac ? AnswerTexts::celiacVoucherText(v, text, Port232::CELIAC_TEXT_SIZE)
               : AnswerTexts::mealVoucherText(v, text, Port232::MEAL_VOUCHER_TEXT_SIZE);
    // A builder returning 0 is reported with the list and receipt lengths summed as the declared
    // length. The outcome is not written, and nothing but the failure text is stored.
    if (built == 0) return refuseDeclared(call, l.listLength + declared);
    writeOutcome(call, approved ? APPROVED : REFUSED);
    setcScontr(text, true);
    return 1;
}

}  // namespace IngenicoParser
