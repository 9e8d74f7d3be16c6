// kelsid's terminal-operation requests: one plan per code (fields, accepted states, ticket,
// answer and what each terminal family does) and the listener's handlers that run them.
#include <cstring>

#include "kelsid/front/CashListener.h"
#include "kelsid/front/TerminalHandOff.h"
#include "kelsid/front/TerminalRoad.h"
#include "kelsid/setup/KelsidIni.h"
#include "wire/KelsidFieldLimits.h"

namespace {

using Connection = PACC::Socket::TCP;
using TerminalRoad::AmountRule;
using TerminalRoad::CassaRule;
using TerminalRoad::Family;
using TerminalRoad::FamilyStep;
using TerminalRoad::Plan;
using TerminalRoad::RefusalLine;
using TerminalRoad::StateRule;
using TerminalRoad::Step;
using TerminalRoad::TicketRule;

// Request fields.
constexpr int RECEIPT_NUMBER_FIELD = 5;
constexpr int CURRENCY_FIELD = 6;
constexpr int AMOUNT_FIELD = 7;
constexpr int PAYMENT_DATA_FIELD = KelsidFields::kPaymentDataField;
constexpr int REVERSAL_DATA_FIELD = KelsidFields::kReversalDataField;
constexpr int VOUCHER_DATA_FIELD = KelsidFields::kVoucherDataField;
constexpr int EAN_FIELD = KelsidFields::kEanListField;
constexpr int RFU_FIELD = KelsidFields::kReservedField;
constexpr int CEL_RECEIPT_FIELD = KelsidFields::kCeliacReceiptField;
// Advanced requests carry their amount in field 8, one after the plain amount field 7.
constexpr int ADVANCED_AMOUNT_FIELD = 8;
// The last fields the worker reads of a fidelity payment and of an advanced request.
constexpr int DTP_LAST_FIELD = 8;
constexpr int ADVANCED_LAST_FIELD = 9;
// Amounts as their frames and bodies carry them: eight digits in the terminal frames, the
// amount answer and the fidelity payment's request; an advanced request's amount is the
// decimal of a 32-bit number.
constexpr std::size_t AMOUNT_DIGITS = 8;
// Ten digits hold the largest 32-bit value, 4294967295.
constexpr std::size_t ADVANCED_AMOUNT_DIGITS = 10;
// The celiac-diet frame closes each of its data parts with '$'; the notification record's
// length placeholder is "&&&"; the meal-voucher data has no separator of its own.
constexpr char CELIAC_PART_SEPARATOR[] = {KelsidFields::kCeliacPartEnd, '\0'};
// Single characters from KelsidFields made into one-character strings, the form frameText takes
// for the characters a field must not hold.
constexpr char RECORD_PLACEHOLDER[] = {KelsidFields::kRecordPlaceholderChar, '\0'};
constexpr char NO_SEPARATOR[] = "";
// Widths of the fields read for the log only.
constexpr std::size_t RECEIPT_NUMBER_WIDTH = 12;
constexpr std::size_t CURRENCY_WIDTH = 3;

// Bytes awaited after the acknowledgement of a first frame.
constexpr int AWAIT_AMOUNT_REQUEST = 13;
constexpr int AWAIT_REVERSAL = 36;
constexpr int AWAIT_REVERSAL_GEMALTO = 35;
constexpr int AWAIT_TOTALS = 32;
constexpr int AWAIT_TOTALS_DETAILED = 34;
constexpr int AWAIT_TOTALS_GEMALTO = 37;
// The meal, celiac-diet, balance and voucher-reprint frames all await these 53 bytes.
constexpr int AWAIT_VOUCHER = 53;
constexpr int AWAIT_REPRINT = 15;
// The numbers gemaltoFrameNumber sets for totals and closing; gemaltoRequest prints its number as
// nine digits, so 1 becomes 000000001.
constexpr long GEMALTO_TOTALS = 0;
constexpr long GEMALTO_CLOSING = 1;

// Timeouts travel as addresses: a constexpr plan may hold the address of a global but not read its
// value, so each timeout is read when the plan runs, after setup has filled it.
constexpr FamilyStep frame(int bytes, const int* timeout) {
    return FamilyStep{Step::Frame, bytes, timeout, 0, false};
}
// A frame with the terminal id "99999999".
constexpr FamilyStep fixedIdFrame(int bytes, const int* timeout) {
    return FamilyStep{Step::Frame, bytes, timeout, 0, true};
}
// The Ingenico totals and closing frames carry two byte counts, 32 and 34, and the fixed terminal
// id.
constexpr FamilyStep totalsFrame(const int* timeout) {
    return FamilyStep{Step::Frame, AWAIT_TOTALS, timeout, AWAIT_TOTALS_DETAILED, true};
}
constexpr FamilyStep step(Step kind, const int* timeout = nullptr) {
    return FamilyStep{kind, 0, timeout, 0, false};
}
constexpr FamilyStep notAllowed() {
    return step(Step::NotAllowed);
}

// Ingenico sends its first frame and then awaits the 13-byte amount request, while Gemalto sends
// nothing first and only awaits those 13 bytes, both within Tmo_Importo; Castles runs its own
// payment step within Tmo_Pagamento.
constexpr Plan payment(const char* handler) {
    return Plan(handler, "PGM", TerminalOp::PAGAMENTO)
        .answerCassa(CassaRule::FromRequest)
        .runningTicket(TicketRule::FromRequest)
        .logs(RECEIPT_NUMBER_FIELD, "NumScontrino", RECEIPT_NUMBER_WIDTH)
        .logs(CURRENCY_FIELD, "Divisa", CURRENCY_WIDTH)
        .take(AMOUNT_FIELD, importo, sizeof importo)
        .amountField(AMOUNT_FIELD, AMOUNT_DIGITS)
        .on(Family::Ingenico, frame(AWAIT_AMOUNT_REQUEST, &Tmo_Importo))
        .on(Family::Gemalto,
            FamilyStep{Step::AwaitFirst, AWAIT_AMOUNT_REQUEST, &Tmo_Importo, 0, false})
        .on(Family::Castles, step(Step::CastlesPayment, &Tmo_Pagamento))
        .on(Family::Other, notAllowed());
}

// No amountField here: the frame's amount comes from AmountRule::LastPayment, not from the
// request; every family waits within Tmo_Storno, Gemalto for one byte fewer than Ingenico (35
// against 36).
constexpr Plan reversal(const char* handler) {
    return Plan(handler, "STN", TerminalOp::STORNO)
        .accepts(StateRule::Reversal, RefusalLine::WithoutColon)
        .answerCassa(CassaRule::FromRequest)
        .runningTicket(TicketRule::Compared)
        .logs(RECEIPT_NUMBER_FIELD, "NumScontrino", RECEIPT_NUMBER_WIDTH)
        .frameAmount(AmountRule::LastPayment)
        .refusedTerminalState(OP_KO)
        .on(Family::Ingenico, frame(AWAIT_REVERSAL, &Tmo_Storno))
        .on(Family::Gemalto, frame(AWAIT_REVERSAL_GEMALTO, &Tmo_Storno))
        .on(Family::Castles, step(Step::Castles, &Tmo_Storno))
        .on(Family::Other, notAllowed());
}

// Totals and closing: no ticket, the result in field 4.
constexpr Plan totals(const char* handler, const char* code, int op, const int* timeout,
                      long gemaltoNumber) {
    // Totals and closing differ only in handler, code, operation, timeout and Gemalto number;
    // every other rule, the reset of sommaQuadrature included, is shared.
    return Plan(handler, code, op)
        .unticketed()
        .accepts(StateRule::Standard, RefusalLine::WithoutColon)
        .answerCassa(CassaRule::FromRequest)
        .runningTicket(TicketRule::Cleared)
        .resetQuadrature()
        .gemaltoFrameNumber(gemaltoNumber)
        .refusedTerminalState(OP_KO)
        .on(Family::Ingenico, totalsFrame(timeout))
        .on(Family::Gemalto, frame(AWAIT_TOTALS_GEMALTO, timeout))
        .on(Family::Castles, step(Step::Castles, timeout))
        .on(Family::Other, notAllowed());
}

// Operations of the Ingenico family only.
constexpr Plan ingenicoOnly(const char* handler, const char* code, int op, FamilyStep first) {
    // Every family is refused first, then Ingenico is given its step; kConferma builds its
    // families in the same order.
    return Plan(handler, code, op).onEvery(notAllowed()).on(Family::Ingenico, first);
}

// Meal and celiac-diet vouchers: no cash-register id, the request's amount in the frame, the
// voucher data in the frame's data field (holding none of dataSeparators).
constexpr Plan voucher(const char* handler, const char* code, int op, const char* dataSeparators) {
    // The request's amount is checked as eight digits and goes into the frame, and the answer
    // carries no cash-register id. The voucher data may hold none of dataSeparators: nothing is
    // excluded for meal vouchers, the part-end character for celiac-diet ones, whose data block it
    // would split.
    return ingenicoOnly(handler, code, op, frame(AWAIT_VOUCHER, &TMO_BPE))
        .answerCassa(CassaRule::Cleared)
        .runningTicket(TicketRule::FromRequest)
        .take(VOUCHER_DATA_FIELD, AddDati, sizeof AddDati)
        .take(AMOUNT_FIELD, importo, sizeof importo)
        .amountField(AMOUNT_FIELD, AMOUNT_DIGITS)
        .frameText(VOUCHER_DATA_FIELD, KelsidFields::kVoucherDataMax, dataSeparators)
        .frameAmount(AmountRule::Request);
}

// Operations the worker or the terminal driver runs from the request itself, on any terminal.
constexpr Plan fromRequest(const char* handler, const char* code, int op, TicketRule ticket,
                           bool fixedTermid) {
    // No first frame on any family; fixedTermid only sets the step's fixed-id flag, which
    // kPagamentoADV and kPagamentoADVGetResult turn on.
    return Plan(handler, code, op)
        .runningTicket(ticket)
        .onEvery(FamilyStep{Step::NoFrame, 0, nullptr, 0, fixedTermid});
}

constexpr Plan kPagamento = payment("lib_pagamento");
// Adds the transaction data to the payment; it may not hold the placeholder character, since the
// notification record marks its length with "&&&".
constexpr Plan kPagamentoPlus =
    payment("lib_pagamentoPlus")
        .take(PAYMENT_DATA_FIELD, TRANSACTION_DATI_AGG, sizeof TRANSACTION_DATI_AGG)
        .frameText(PAYMENT_DATA_FIELD, KelsidFields::kTransactionDataMax, RECORD_PLACEHOLDER)
        .copyTransactionData();
constexpr Plan kStorno = reversal("lib_storno");
// Same data rule as kPagamentoPlus, but one field rule in all, as the reversal has no amount
// field.
constexpr Plan kStornoPlus =
    reversal("lib_stornoPlus")
        .take(REVERSAL_DATA_FIELD, TRANSACTION_DATI_AGG, sizeof TRANSACTION_DATI_AGG)
        .frameText(REVERSAL_DATA_FIELD, KelsidFields::kTransactionDataMax, RECORD_PLACEHOLDER)
        .copyTransactionData();
constexpr Plan kRichiestaTotali =
    totals("lib_richiestatotali", "RTT", TerminalOp::TOTALI, &Tmo_Totali, GEMALTO_TOTALS);
constexpr Plan kChiusura =
    totals("lib_chiusura", "CHI", TerminalOp::CHIUSURA, &Tmo_Chiusura, GEMALTO_CLOSING);
// Confirmation keeps the receipt and resets sommaQuadrature; every family gets the Confirmed step
// and Ingenico alone a closing frame, whose CONFERMA body in RequestFrames is the Z00 head.
constexpr Plan kConferma = Plan("lib_conferma", "CON", TerminalOp::CONFERMA)
                               .accepts(StateRule::Confirmation, RefusalLine::Confirmation)
                               .answerCassa(CassaRule::FromRequest)
                               .runningTicket(TicketRule::Compared)
                               .resetQuadrature()
                               .keepReceipt()
                               .onEvery(step(Step::Confirmed))
                               .on(Family::Ingenico, step(Step::ClosingFrame));
constexpr Plan kPagamentoBPE =
    voucher("lib_pagamentoBPE", "BPE", TerminalOp::PAGAMENTO_BPE, NO_SEPARATOR);
constexpr Plan kStornoBPE = voucher("lib_stornoBPE", "BPS", TerminalOp::STORNO_BPE, NO_SEPARATOR);
// The EAN list alone gets no separator rule: creaMsgOperazioniINGENICO turns each '$' in ListEan
// into '-' before building the frame, while RFU and the receipt number must be free of it.
constexpr Plan kPagamentoCeliachia =
    voucher("lib_pagamentoCeliachia", "CEL", TerminalOp::PAGAMENTO_CELIACHIA, CELIAC_PART_SEPARATOR)
        .take(EAN_FIELD, ListEan, sizeof ListEan)
        .take(RFU_FIELD, RFU, sizeof RFU)
        .take(CEL_RECEIPT_FIELD, ReceiptNumber, sizeof ReceiptNumber)
        .frameText(EAN_FIELD, KelsidFields::kEanListMax)
        .frameText(RFU_FIELD, KelsidFields::kReservedMax, CELIAC_PART_SEPARATOR)
        .frameText(CEL_RECEIPT_FIELD, KelsidFields::kCeliacReceiptMax, CELIAC_PART_SEPARATOR);
// Log-only fields count as takes: kPagamentoPlus has two logs, the amount and the data, 4; the
// celiac plan has voucher data, amount, EAN list, RFU and receipt number, 5.
static_assert(kPagamentoPlus.takeCount == 4 && kPagamentoCeliachia.takeCount == 5,
              "every field of a plan has its place");
// Rules: kPagamentoPlus has amountField and frameText, 2; kStornoPlus frameText alone, 1; the
// celiac plan amountField and four frameText, 5. A change to any of these plans' takes or rules
// stops the build here until the counts follow.
static_assert(kPagamentoPlus.fieldRuleCount == 2 && kStornoPlus.fieldRuleCount == 1 &&
                  kPagamentoCeliachia.fieldRuleCount == 5,
              "every rule of a plan has its place");
// fieldsNeeded is the last field a plan reads, so these requests must reach the celiac receipt
// field or the payment data field; TerminalRoad::fieldsNeeded gives the same number by handler
// name.
static_assert(kPagamentoCeliachia.fieldsNeeded() == CEL_RECEIPT_FIELD &&
                  kPagamentoPlus.fieldsNeeded() == PAYMENT_DATA_FIELD,
              "a request is whole with the last field its plan reads");
// The largest celiac-diet data block the field widths allow always fits the frame buffer.
constexpr std::size_t VOUCHER_FRAME_FIXED = 26;  // head, amount, length, ETX and LRC
constexpr std::size_t CEL_SEPARATORS = 4;
// Each field width counts without its terminator, plus one separator per data part; if a
// KelsidFields maximum grows past the 25000-byte buffer, the build stops here rather than the
// builder refusing a full request at run time.
static_assert(VOUCHER_FRAME_FIXED + RECEIPT_NUMBER_SIZE - 1 + ADD_DATI_SIZE - 1 + LIST_EAN_SIZE -
                      1 + RFU_SIZE - 1 + CEL_SEPARATORS <=
                  RS232_OUT_SIZE,
              "a celiac-diet frame always fits");
// The balance brings no amount: its frame carries 0.
constexpr Plan kBalanceBPE = ingenicoOnly("lib_BalanceBPE", "BBP", TerminalOp::BALANCE_BPE,
                                          fixedIdFrame(AWAIT_VOUCHER, &TMO_BPE))
                                 .runningTicket(TicketRule::FromRequest);
// The reprint waits within the payment timeout for 15 bytes; both reprints and the balance send
// the fixed terminal id.
constexpr Plan kRePrintReceipt =
    ingenicoOnly("lib_RePrintReceipt", "RST", TerminalOp::REPRINT_RECEIPT,
                 fixedIdFrame(AWAIT_REPRINT, &Tmo_Pagamento));
constexpr Plan kRePrintReceiptBPE =
    ingenicoOnly("lib_RePrintReceiptBPE", "RBP", TerminalOp::RISTAMPA_SCONTRINO_BPE,
                 fixedIdFrame(AWAIT_VOUCHER, &TMO_BPE));
// Shares the code PGM with kPagamento; the lookups below go by handler name and operation number,
// so they never confuse the two. Its ticket is Kept, not taken from the request.
constexpr Plan kPagamentoDTP =
    fromRequest("lib_pagamentoDTP", "PGM", TerminalOp::PAGAMENTO_DTP, TicketRule::Kept, false)
        .amountField(AMOUNT_FIELD, AMOUNT_DIGITS)
        .workerReadsUpTo(DTP_LAST_FIELD);
// The advanced amount is up to ten digits in field 8 and the worker reads through field 9; the
// payment and its result query use the fixed id, the reversal does not.
constexpr Plan kPagamentoADV =
    fromRequest("lib_pagamentoADV", "PAD", TerminalOp::PAGAMENTO_ADV, TicketRule::FromRequest, true)
        .amountField(ADVANCED_AMOUNT_FIELD, ADVANCED_AMOUNT_DIGITS)
        .workerReadsUpTo(ADVANCED_LAST_FIELD);
// The reversal of an advanced payment takes its ticket like the payment.
constexpr Plan kStornoADV =
    fromRequest("lib_stornoADV", "SAD", TerminalOp::STORNO_ADV, TicketRule::FromRequest, false)
        .amountField(ADVANCED_AMOUNT_FIELD, ADVANCED_AMOUNT_DIGITS)
        .workerReadsUpTo(ADVANCED_LAST_FIELD);
constexpr Plan kPagamentoADVGetResult =
    fromRequest("lib_PagamentoADVGetResult", "PAR", TerminalOp::PAGAMENTO_ADV_GET_RESULT,
                TicketRule::FromRequest, true)
        .amountField(ADVANCED_AMOUNT_FIELD, ADVANCED_AMOUNT_DIGITS)
        .workerReadsUpTo(ADVANCED_LAST_FIELD);

// Every plan, for the lookups by operation number.
constexpr const Plan* ALL_PLANS[] = {
    &kPagamento,
    &kPagamentoPlus,
    &kStorno,
    &kStornoPlus,
    &kRichiestaTotali,
    &kChiusura,
    &kConferma,
    &kPagamentoBPE,
    &kStornoBPE,
    &kPagamentoCeliachia,
    &kBalanceBPE,
    &kRePrintReceipt,
    &kRePrintReceiptBPE,
    &kPagamentoDTP,
    &kPagamentoADV,
    &kStornoADV,
    &kPagamentoADVGetResult,
};

}  // namespace

// A linear strcmp search; a null or unknown handler gives 0 fields. Handler names are distinct
// across ALL_PLANS, so the first match is the only one.
int TerminalRoad::fieldsNeeded(const char* handler) {
    if (handler == nullptr) return 0;
    for (const Plan* plan : ALL_PLANS)
        if (std::strcmp(plan->handler, handler) == 0) return plan->fieldsNeeded();
    return 0;
}

// kPagamento and kPagamentoPlus share PAGAMENTO, kStorno and kStornoPlus share STORNO; the first
// in ALL_PLANS answers, so their order decides. An operation without a plan gives TRN_KO.
int TerminalRoad::notAllowedState(int op) {
    for (const Plan* plan : ALL_PLANS)
        if (plan->op == op) return plan->notAllowedState;
    return TRN_KO;
}

// Each handler only runs its constant plan through TerminalRoad::run with the connection and the
// request, and returns what run returns.
bool SckSvr::lib_pagamento(Connection* sock, char* request) {
    return TerminalRoad::run(kPagamento, sock, request);
}

bool SckSvr::lib_pagamentoPlus(Connection* sock, char* request) {
    return TerminalRoad::run(kPagamentoPlus, sock, request);
}

bool SckSvr::lib_storno(Connection* sock, char* request) {
    return TerminalRoad::run(kStorno, sock, request);
}

bool SckSvr::lib_stornoPlus(Connection* sock, char* request) {
    return TerminalRoad::run(kStornoPlus, sock, request);
}

bool SckSvr::lib_richiestatotali(Connection* sock, char* request) {
    return TerminalRoad::run(kRichiestaTotali, sock, request);
}

bool SckSvr::lib_chiusura(Connection* sock, char* request) {
    return TerminalRoad::run(kChiusura, sock, request);
}

bool SckSvr::lib_conferma(Connection* sock, char* request) {
    return TerminalRoad::run(kConferma, sock, request);
}

bool SckSvr::lib_pagamentoBPE(Connection* sock, char* request) {
    return TerminalRoad::run(kPagamentoBPE, sock, request);
}

bool SckSvr::lib_stornoBPE(Connection* sock, char* request) {
    return TerminalRoad::run(kStornoBPE, sock, request);
}

// The balance's frame carries amount 0, and creaMsgOperazioniINGENICO returns its length instead
// of 1.
bool SckSvr::lib_BalanceBPE(Connection* sock, char* request) {
    return TerminalRoad::run(kBalanceBPE, sock, request);
}

bool SckSvr::lib_pagamentoCeliachia(Connection* sock, char* request) {
    return TerminalRoad::run(kPagamentoCeliachia, sock, request);
}

bool SckSvr::lib_RePrintReceipt(Connection* sock, char* request) {
    return TerminalRoad::run(kRePrintReceipt, sock, request);
}

bool SckSvr::lib_RePrintReceiptBPE(Connection* sock, char* request) {
    return TerminalRoad::run(kRePrintReceiptBPE, sock, request);
}

// Runs the same PGM code as lib_pagamento, but with no first frame and the worker reading through
// field 8.
bool SckSvr::lib_pagamentoDTP(Connection* sock, char* request) {
    return TerminalRoad::run(kPagamentoDTP, sock, request);
}

bool SckSvr::lib_pagamentoADV(Connection* sock, char* request) {
    return TerminalRoad::run(kPagamentoADV, sock, request);
}

bool SckSvr::lib_stornoADV(Connection* sock, char* request) {
    return TerminalRoad::run(kStornoADV, sock, request);
}

// The result query of an advanced payment runs like the payment itself: no frame, fixed id, amount
// in field 8.
bool SckSvr::lib_PagamentoADVGetResult(Connection* sock, char* request) {
    return TerminalRoad::run(kPagamentoADVGetResult, sock, request);
}
