// libvantor's gift-card operations: the first generation, the external cards and the second
// generation, whose requests come from one builder.
#include <climits>
#include <cstdio>

#include "client/vantor/VantorOperations.h"
#include "client/vantor/VantorStartingCall.h"

using vantorlib::StartingCall;
using vantorlib::StartTexts;
using vantorlib::textOf;

namespace {

// The first generation's amount goes out in a field of 8 digits, its check flag in one of
// 1: a value that does not fit is never sent, since vantor would read another one.
constexpr unsigned long kMaxFirstAmount = 99999999;
// Eight digits and a terminator. firstAmount fills the field exactly, for example 1500 becomes
// "00001500".
constexpr int kAmountFieldSize = 9;
constexpr int kMaxFlag = 9;
// One digit from 0 to 9, plus the terminator.
constexpr int kFlagFieldSize = 2;
// These texts are handed to refuse in place of a request when a value fails its range check.
constexpr const char* kAmountTooWide = "importo oltre 8 cifre: non inviata";
constexpr const char* kFlagTooWide = "flagModeCheck oltre 1 cifra: non inviata";

// Field 2 and the amount of the first-generation requests without a check flag.
constexpr const char* kNoFlag = "00";
// Eight zeros, the same width as a real first-generation amount, so the fields after it keep their
// positions.
constexpr const char* kNoAmount = "00000000";
// Field 5 of the external deactivation.
constexpr long kNoExternalFlag = 0;

// The second generation's request: field 2 empty, the code, three integers, five texts.
constexpr char kGiftcardV2Format[] = "ECR;;%s;%d;%d;%d;%s;%s;%s;%s;%s;";

const StartTexts kActivation = {"GiftCardActivation", "Richiamata la funzione GiftCardActivation",
                                true, nullptr};
const StartTexts kLoading = {"GiftCardLoading", "Richiamata la funzione GiftCardLoading", true,
                             nullptr};
// Unlike most of its neighbours, kPayment and kCancellationV2 pass nullptr as their second text.
const StartTexts kPayment = {"GiftCardPayment", nullptr, false, nullptr};
const StartTexts kBalance = {"GiftCardBalance", "Richiamata la funzione GiftCardBalance", true,
                             nullptr};
const StartTexts kCancellation = {"GiftCardCancellation",
                                  "Richiamata la funzione GiftCardCancellation", true, nullptr};
// The external operations log their request after this text. The first-generation texts pass
// nullptr here.
const StartTexts kExternalActivation = {"Attivazione", "Call to Function Attivazione", false,
                                        "\nMessaggio inviato al vantor: "};
const StartTexts kExternalDeactivation = {"DisAttivazione", "Call to Function DisAttivazione",
                                          false, "\nMessaggio inviato al vantor: "};
const StartTexts kActivationV2 = {"GiftCardActivationV2",
                                  "Richiamata la funzione GiftCardActivationV2", false, nullptr};
const StartTexts kLoadingV2 = {"GiftCardLoadingV2", "Richiamata la funzione GiftCardLoadingV2",
                               false, nullptr};
const StartTexts kPaymentV2 = {"GiftCardPaymentV2", "Richiamata la funzione GiftCardPaymentV2",
                               false, nullptr};
const StartTexts kBlockV2 = {"GiftCardBlockV2", "Richiamata la funzione GiftCardBlockV2", false,
                             nullptr};
const StartTexts kBalanceV2 = {"GiftCardBalanceV2", "Richiamata la funzione GiftCardBalanceV2",
                               false, nullptr};
const StartTexts kCancellationV2 = {"GiftCardCancellationV2", nullptr, false, nullptr};

// The first generation's amount as eight digits; false when it does not fit.
bool firstAmount(unsigned long importo, char (&out)[kAmountFieldSize]) {
    // The check must come first. With size 9, snprintf would cut "%08lu" of 123456789 to
    // "12345678", and a different amount would be sent.
    if (importo > kMaxFirstAmount) return false;
    // out is a reference to an array, so sizeof out is 9, not the size of a pointer.
    std::snprintf(out, sizeof out, "%08lu", importo);
    return true;
}

// Activation, loading and payment of the first generation: the check flag in field 2.
int firstWithFlag(const StartTexts& texts, const char* code, unsigned long importo,
                  int flagModeCheck, const char* codiceEAN, const char* cardInfo,
                  char* callerTicket) {
    // The console line shows the raw amount and flag even when the call is refused below.
    vantorlib::console("\nRicevuto: %lu,%i,%s,%s", importo, flagModeCheck, textOf(codiceEAN),
                       textOf(cardInfo));
    StartingCall call(texts);
    // The ticket is drawn before either check, so a refused call has drawn one too.
    const char* ticket = call.newTicket(callerTicket);
    char amount[kAmountFieldSize] = {};
    if (!firstAmount(importo, amount)) {
        call.refuse(kAmountTooWide);
    } else if (flagModeCheck < 0 || flagModeCheck > kMaxFlag) {
        call.refuse(kFlagTooWide);
    } else {
        char flag[kFlagFieldSize] = {};
        std::snprintf(flag, sizeof flag, "%d", flagModeCheck);
        // For example, flag 1, code ACT_GC and amount 1500 give
        // "ECR;1;30;<ticket>;<ean>;EUR;00001500;<card>;".
        call.compose("ECR;%s;%s;%s;%s;EUR;%s;%s;", flag, code, ticket, textOf(codiceEAN), amount,
                     textOf(cardInfo));
    }
    return call.send();
}

// Activation and deactivation of an external card: the ticket goes to vantor only.
// IDPIN and codProd travel inside the host's tag "|<IDPIN>-<codProd>"; vantor reads the amount
// from 9 characters.
int external(const StartTexts& texts, const char* code, long amount, long flagModeCheck,
             const char* IDPIN, const char* codProd) {
    StartingCall call(texts);
    // No caller buffer is passed, so the drawn ticket goes into the request alone.
    const char* ticket = call.newTicket(nullptr);
    // compose runs only when both checks pass. Because of &&, the amount is checked only after
    // IDPIN and codProd have been accepted.
    if (call.acceptsTexts(vantorlib::kExternalTag, {IDPIN, codProd}) &&
        call.acceptsAmount(amount, vantorlib::kNineDigitMax)) {
        // The flag comes before IDPIN and codProd, and the amount comes last with no padding, for
        // example 2500 becomes ";2500;LAST;".
        call.compose("ECR;EUR;%s;%s;%ld;%s;%s;%ld;LAST;", code, ticket, flagModeCheck,
                     textOf(IDPIN), textOf(codProd), amount);
    }
    return call.send();
}

// The second generation's amount goes out as a 32-bit number: a wider one is never sent.
constexpr unsigned long kMaxSecondAmount = INT_MAX;

// Texts and integers of one second-generation request.
struct SecondFields {
    int cardService;
    // The amount is held unsigned and checked against INT_MAX before it is narrowed for the %d
    // field.
    unsigned long importo;
    int modeCheck;
    const char* CodiceEan;
    const char* CardInfo;
    // This is empty except in a cancellation, and it goes out as the seventh field.
    const char* TxIdRef;
    const char* RFU1;
    const char* RFU2;
};

int secondGeneration(const StartTexts& texts, const char* code, const SecondFields& f) {
    StartingCall call(texts);
    // A larger amount, such as 3000000000, would not keep its value through the cast to int, so it
    // is refused instead.
    if (f.importo > kMaxSecondAmount) {
        call.refuse(vantorlib::kBadAmountText);
    } else {
        // The three %d fields take cardService, the narrowed amount and modeCheck, in that order.
        call.compose(kGiftcardV2Format, code, f.cardService, static_cast<int>(f.importo),
                     f.modeCheck, textOf(f.CodiceEan), textOf(f.CardInfo), textOf(f.TxIdRef),
                     textOf(f.RFU1), textOf(f.RFU2));
    }
    return call.send();
}

// Loading, payment and block of the second generation share their console text.
int secondWithAmount(const StartTexts& texts, const char* code, int cardService,
                     unsigned long importo, int modeCheck, const char* CodiceEan,
                     const char* CardInfo, const char* RFU1, const char* RFU2) {
    vantorlib::console("\nRicevuto: %lu,%i,%s,%s", importo, modeCheck, textOf(CodiceEan),
                       textOf(CardInfo));
    // TxIdRef is passed as "", so loading, payment and block send that field empty.
    return secondGeneration(texts, code,
                            {cardService, importo, modeCheck, CodiceEan, CardInfo, "", RFU1, RFU2});
}

}  // namespace

int GiftCardActivation(unsigned long importo, int flagModeCheck, const char* codiceEAN,
                       const char* cardInfo, char* ticket) {
    return firstWithFlag(kActivation, vantorlib::ACT_GC, importo, flagModeCheck, codiceEAN,
                         cardInfo, ticket);
}

int GiftCardLoading(unsigned long importo, int flagModeCheck, const char* codiceEAN,
                    const char* cardInfo, char* ticket) {
    return firstWithFlag(kLoading, vantorlib::LOAD_GC, importo, flagModeCheck, codiceEAN, cardInfo,
                         ticket);
}

// The fifth argument is never read, so payment sends the same fields as activation and loading.
int GiftCardPayment(unsigned long importo, int flagModeCheck, const char* codiceEAN,
                    const char* cardInfo, const char* /*unused*/, char* ticket) {
    return firstWithFlag(kPayment, vantorlib::PAY_GC, importo, flagModeCheck, codiceEAN, cardInfo,
                         ticket);
}

// A balance has no flag and no amount. kNoFlag and kNoAmount hold those positions, so the fields
// line up with the other first-generation requests.
int GiftCardBalance(const char* codiceEAN, const char* cardInfo, char* ticket) {
    vantorlib::console("\nRicevuto: %s,%s", textOf(codiceEAN), textOf(cardInfo));
    StartingCall call(kBalance);
    call.compose("ECR;%s;%s;%s;%s;EUR;%s;%s;", kNoFlag, vantorlib::BAL_GC, call.newTicket(ticket),
                 textOf(codiceEAN), kNoAmount, textOf(cardInfo));
    return call.send();
}

int GiftCardCancellation(unsigned long importo, const char* codiceEAN, const char* cardInfo,
                         const char* TXREF, char* ticket) {
    vantorlib::console("\nRicevuto: %lu,%s,%s", importo, textOf(codiceEAN), textOf(cardInfo));
    StartingCall call(kCancellation);
    // As in firstWithFlag, the ticket is drawn before the amount check.
    const char* drawn = call.newTicket(ticket);
    char amount[kAmountFieldSize] = {};
    if (!firstAmount(importo, amount)) {
        call.refuse(kAmountTooWide);
    } else {
        // This is the first-generation layout with TXREF added as one more field after cardInfo.
        call.compose("ECR;%s;%s;%s;%s;EUR;%s;%s;%s;", kNoFlag, vantorlib::CANC_GC, drawn,
                     textOf(codiceEAN), amount, textOf(cardInfo), textOf(TXREF));
    }
    return call.send();
}

int Attivazione(long amount, long flagModeCheck, const char* IDPIN, const char* codProd) {
    return external(kExternalActivation, vantorlib::ATTIVAZIONE_EXTGC, amount, flagModeCheck, IDPIN,
                    codProd);
}

int DisAttivazione(long amount, const char* IDPIN, const char* codProd) {
    // DisAttivazione sends kNoExternalFlag in the flag position, so its request always carries 0
    // there.
    return external(kExternalDeactivation, vantorlib::DISATTIVAZIONE_EXTGC, amount, kNoExternalFlag,
                    IDPIN, codProd);
}

int GiftCardActivationV2(int cardService, unsigned long importo, int modeCheck,
                         const char* CodiceEan, const char* CardInfo, const char* RFU1,
                         const char* RFU2) {
    // Unlike the other operations, this one logs all seven inputs under its own name.
    vantorlib::console("GiftCardActivationV2: %d,%lu,%i,%s,%s,%s,%s", cardService, importo,
                       modeCheck, textOf(CodiceEan), textOf(CardInfo), textOf(RFU1), textOf(RFU2));
    return secondGeneration(kActivationV2, vantorlib::ACT_GCV2,
                            {cardService, importo, modeCheck, CodiceEan, CardInfo, "", RFU1, RFU2});
}

int GiftCardLoadingV2(int cardService, unsigned long importo, int modeCheck, const char* CodiceEan,
                      const char* CardInfo, const char* RFU1, const char* RFU2) {
    return secondWithAmount(kLoadingV2, vantorlib::LOAD_GCV2, cardService, importo, modeCheck,
                            CodiceEan, CardInfo, RFU1, RFU2);
}

int GiftCardPaymentV2(int cardService, unsigned long importo, int modeCheck, const char* CodiceEan,
                      const char* CardInfo, const char* RFU1, const char* RFU2) {
    return secondWithAmount(kPaymentV2, vantorlib::PAY_GCV2, cardService, importo, modeCheck,
                            CodiceEan, CardInfo, RFU1, RFU2);
}

int GiftCardBlockV2(int cardService, unsigned long importo, int modeCheck, const char* CodiceEan,
                    const char* CardInfo, const char* RFU1, const char* RFU2) {
    return secondWithAmount(kBlockV2, vantorlib::BLOCK_GCV2, cardService, importo, modeCheck,
                            CodiceEan, CardInfo, RFU1, RFU2);
}

int GiftCardBalanceV2(int cardService, const char* CodiceEan, const char* CardInfo,
                      const char* RFU1, const char* RFU2) {
    vantorlib::console("\nRicevuto: %s,%s", textOf(CodiceEan), textOf(CardInfo));
    // A balance sends 0 as both the amount and modeCheck, so the check in secondGeneration always
    // passes.
    return secondGeneration(kBalanceV2, vantorlib::BAL_GCV2,
                            {cardService, 0, 0, CodiceEan, CardInfo, "", RFU1, RFU2});
}

int GiftCardCancellationV2(int cardService, unsigned long importo, const char* CodiceEan,
                           const char* CardInfo, const char* TxIdRef, const char* RFU1,
                           const char* RFU2) {
    vantorlib::console("\nRicevuto: %lu,%s,%s", importo, textOf(CodiceEan), textOf(CardInfo));
    // modeCheck is always 0 here, and the caller's TxIdRef fills the reference field.
    return secondGeneration(kCancellationV2, vantorlib::CANC_GCV2,
                            {cardService, importo, 0, CodiceEan, CardInfo, TxIdRef, RFU1, RFU2});
}

// This builds the same request as secondGeneration, into out, which is taken to hold kRequestSize
// bytes. The int amount is sent as given, with no range check.
int buildMsgGiftcardV2(const char* code, int cardService, int importo, int modeCheck,
                       const char* CodiceEan, const char* CardInfo, const char* TxIdRef,
                       const char* RFU1, const char* RFU2, char* out) {
    // A null out writes nothing and returns 0.
    if (out == nullptr) return 0;
    const int length = std::snprintf(out, vantorlib::kRequestSize, kGiftcardV2Format, textOf(code),
                                     cardService, importo, modeCheck, textOf(CodiceEan),
                                     textOf(CardInfo), textOf(TxIdRef), textOf(RFU1), textOf(RFU2));
    // On a formatting error, out is emptied, so a return of 0 always comes with an empty or
    // unwritten out.
    if (length < 0) {
        out[0] = '\0';
        return 0;
    }
    // snprintf returns the length it would have needed, so the result is capped to what out really
    // holds. For example, a 6000-character request returns 4999.
    return length < vantorlib::kRequestSize ? length : vantorlib::kRequestSize - 1;
}
