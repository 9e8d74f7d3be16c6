// The request fields each vantor operation code needs, one row per code of the listener's table.
#include "vantor/front/RequestFields.h"

#include "front/OperationTable.h"
#include "front/RequestListener.h"
#include "vantor/front/RequestCheck.h"
#include "vantor/front/lib_thread.h"
#include "vantor/setup/VantorConstants.h"

namespace RequestFields {

namespace {

struct Row {
    const char* code;
    int fields;
    Front::CodeMatch match = Front::CodeMatch::Whole;
};

// Who reads the last field: the handler ("h"), the worker's branch ("w"), or both.
const Row kRows[] = {
    // Top-ups and PIN sales: h and w; 99 runs nothing.
    {RICH_PIN, kTopUpProduct},
    {ENQUIRY_PIN, kEnquiryIdPin},
    {CONFERMA, kTopUpProduct},  // w (the handler reads up to the receipt number)
    {ANNULLO, kReceiptNumber},
    {RICH_PIN_ADV, kCode},
    // Queries: the cash register's number (field 2) and, for the data queries, the ticket.
    {GET_MSGESITO, kTicket},
    {GET_IDOPER, kTicket},
    {GET_DATIOPER, kTicket},
    {GET_DATIOPER_BP, kTicket},
    {GET_STATO, kCode},
    {GET_NUMERR, kCode},
    {GET_MSGERR, kCode},
    {GET_BOLL_TRANSID, kCode},
    {GET_BOLL_MSGERR, kCode},
    {GET_BOLL_SCON, kCode},
    // Gift cards: h and w; the second generation w only.
    {ACT_GC, kGiftCardInfo},
    {LOAD_GC, kGiftCardInfo},
    {PAY_GC, kGiftCardInfo},
    {BAL_GC, kGiftCardInfo},
    {CANC_GC, kGiftCardTxref},
    {ATTIVAZIONE_EXTGC, kExternalAmount},
    {DISATTIVAZIONE_EXTGC, kExternalAmount},
    {ACT_GCV2, kGiftCardV2Rfu2},
    {LOAD_GCV2, kGiftCardV2Rfu2},
    {PAY_GCV2, kGiftCardV2Rfu2},
    {BAL_GCV2, kGiftCardV2Rfu2},
    {CANC_GCV2, kGiftCardV2Rfu2},
    {BLOCK_GCV2, kGiftCardV2Rfu2},
    // Meal vouchers: h and w, but 53's voucher code (w).
    {CHK_AVAIL, kVoucherProgressive},
    {COMM_TRN, kVoucherProgressive},
    {REV_TRN, kVoucherProgressive},
    {RIAL_BP, kVoucherRupp},
    {OPEN_TICK, kVoucherProgressive},
    {CLOSE_TICK, kVoucherProgressive},
    {RIAL_BC, kVoucherProgressive},
    {VALID_BC, kVoucherCode},
    {VOID_BC, kVoucherCode},
    {DEMATERIAL_BP, kVoucherParams},
    {DEREVERSAL_BP, kVoucherParams},
    {DE_RIA_DBP, kVoucherRupp},
    {DECOMMIT_BP, kVoucherParams},
    {CHIUSURA_BPE, kTicket},
    {TOTALI_BPE, kTicket},
    {STORNO_CELIACHIA, kCoeliacData},
    // Bills and postal bills: h and w, but 71's commission (w).
    {BILL_REQ, kBillSecond},
    {BILL_CON, kBillSecond},
    {BILL_RIS, kBillSecond},
    {VER_POSTE, kBillNumber},
    {CON_POSTE, kTicket},
    {VER_BOLL_UTENZA, kBillNumber},
    {CONF_BOLL_UTENZA, kBillSecond},
    {ANN_BOLL_UTENZA, kBillSecond},
    {VER_PAG_BOLL, kPostalStateRfu2},
    // PagoPA notices and the hybrid payment: 60 to 62 h and w, 63 and 76 w.
    {PAGAMENTO_PA, kNoticeRfu2},
    {CONFIRMATION_PA, kPagoPaRfu2},
    {VERIFICA_STATO_PA, kPagoPaRfu2},
    {PAGAMENTO_POSPA, kPagoPaRfu2},
    {PAYMENT_HYBRID, kHybridRfu2},
};

}  // namespace

std::size_t needed(const char* code) {
    const Row* row = Front::findRow(kRows, code);
    if (row == nullptr) return 0;
    const int checked = RequestCheck::lastField(code);
    return static_cast<std::size_t>(checked > row->fields ? checked : row->fields);
}

bool closesNeeded(const char* request, std::size_t length) {
    return Front::hasNeededFields(request, length, LIB_TIPOOP_SIZE - 1, &needed);
}

}  // namespace RequestFields
