// Log texts of vantor's state codes and operation codes.
#include "vantor/front/StateText.h"

#include <cstring>

#include "vantor/setup/VantorConstants.h"

namespace Utility {

// Each state constant has its own case returning its own name. Any other int, including negative
// ones, falls to the default. The result is a new std::string on every call, so callers may keep
// it after later calls.
std::string statoToString(int n) {
    switch (n) {
        case STATO_INIZIALE:
            return "STATO_INIZIALE";
        case CONN_HOST:
            return "CONN_HOST";
        case TRAN_IN_CORSO:
            return "TRAN_IN_CORSO";
        case TRN_KO:
            return "TRN_KO";
        case ATT_CONF:
            return "ATT_CONF";
        case CONFERMATO:
            return "CONFERMATO";
        case ANNULATO:
            return "ANNULATO";
        case OP_OK:
            return "OP_OK";
        case OP_KO:
            return "OP_KO";
        default:
            return "(NON MAPPATO)";
    }
}

}  // namespace Utility

namespace {

// One row of the text table: an operation code constant and the text the log shows for it. Both
// point to string literals of static storage.
struct OpText {
    const char* code;
    const char* text;
};

// Searched in this order; only the first two characters of a code count.
constexpr OpText OP_TEXTS[] = {
    {RICH_PIN_ADV, "RICH_PIN_ADV"},
    {RICH_PIN, "RICH_PIN"},
    {ENQUIRY_PIN, "ENQUIRY_PIN"},
    {CONFERMA, "CONFERMA"},
    {ANNULLO, "ANNULLO"},
    {CHIUSURA, "CHIUSURA"},
    {RICH_IDPIN, "RICH_IDPIN"},
    {GET_MSGESITO, "GET_MSGESITO"},
    {GET_IDOPER, "GET_IDOPER"},
    {GET_DATIOPER, "GET_DATIOPER"},
    {GET_STATO, "GET_STATO"},
    {GET_NUMERR, "GET_NUMERR"},
    {GET_MSGERR, "GET_MSGERR"},
    {GET_DATIOPER_BP, "GET_DATIOPER_BP"},
    {ACT_GC, "ATTIVAZIONE GIFTCARD"},
    {LOAD_GC, "LOADING GIFTCARD"},
    {PAY_GC, "PAGAMENTO GIFTCARD"},
    {BAL_GC, "BALANCE GIFTCARD"},
    {CANC_GC, "CANCELLAZIONE GIFTCARD"},
    {GET_STATO_GC, "GET_STATO GIFTCARD"},
    {GET_NUMERR_GC, "GET_NUMERR GIFTCARD"},
    {CHK_AVAIL, "CHECK AVAILABILITY"},
    {COMM_TRN, "COMMIT TRANSCTION"},
    {REV_TRN, "REVERSE TRANSACTION"},
    {RIAL_BP, "ALIGNMENT OF COUNTER WITH SERVER"},
    {BILL_REQ, "BILL REQUEST"},
    {BILL_CON, "CONFIRM BILL PAYMENT"},
    {BILL_RIS, "RE PRINT BILL"},
    {VER_POSTE, "VERIFY POSTE BOLLETINO"},
    {CON_POSTE, "CONFIRM POSTE BOLLETINO"},
    {OPEN_TICK, "OPEN_TICK"},
    {CLOSE_TICK, "CLOSE_TICK"},
    {RIAL_BC, "RIAL_BC"},
    {VALID_BC, "VALID_BC"},
    {VOID_BC, "VOID_BC"},
    {DEMATERIAL_BP, "DEMATERIALIZZAZIONE REQUEST"},
    {DEREVERSAL_BP, "REVERSE DEMATERIALIZZAZIONE REQUEST"},
    {DE_RIA_DBP, "DE_RIA_DBP"},
    {DECOMMIT_BP, "COMMIT DEMATERIALIZZAZIONE REQUEST"},
    {PAGAMENTO_PA, "PAGAMENTO_PA"},
    {CONFIRMATION_PA, "CONFIRMATION_PA"},
    {VERIFICA_STATO_PA, "VERIFICA_STATO_PA"},
    {PAGAMENTO_POSPA, "PAGAMENTO_POSPA"},
    {ATTIVAZIONE_EXTGC, "ATTIVAZIONE_EXTGC"},
    {DISATTIVAZIONE_EXTGC, "DISATTIVAZIONE_EXTGC"},
    {VER_BOLL_UTENZA, "VER_BOLL_UTENZA"},
    {CONF_BOLL_UTENZA, "CONF_BOLL_UTENZA"},
    {ANN_BOLL_UTENZA, "ANN_BOLL_UTENZA"},
    {GET_BOLL_TRANSID, "GET_BOLL_TRANSID"},
    {GET_BOLL_MSGERR, "GET_BOLL_MSGERR"},
    {GET_BOLL_SCON, "GET_BOLL_SCON"},
    {VER_PAG_BOLL, "STATO_BOLLETTINO"},
    {PAYMENT_HYBRID, "PAYMENT_HYBRID"},
    {ACT_GCV2, "ATTIVAZIONE_GIFT_V2"},
    {LOAD_GCV2, "RICARICA_GIFT_V2"},
    {PAY_GCV2, "PAGAMENTO_GIFT_V2"},
    {BAL_GCV2, "BALANCE_GIFT_V2"},
    {CANC_GCV2, "STORNO_GIFT_V2"},
    {BLOCK_GCV2, "BLOCCO_GIFT_V2"},
};

// Returned both for a null code and for a code that matches no row. It is a static array, so the
// pointer handed out stays valid for the program's life.
constexpr char NOT_MAPPED[] = "NOT_MAPPED";
// Only this many leading characters are compared. When two codes in OP_TEXTS share their first two
// characters, the earlier row always wins. Reordering the table can therefore change the text a
// code gets.
constexpr std::size_t OP_CODE_CHARS = 2;

}  // namespace

// Scans OP_TEXTS front to back and stops at the first row whose code agrees in the first
// OP_CODE_CHARS characters. strncmp stops at a terminator, so a one-character code matches only a
// row code that is also one character long. The returned pointer is to static text and must not be
// freed or written.
const char* MapOpTypeText(const char* code) {
    if (code == nullptr) return NOT_MAPPED;
    for (const OpText& row : OP_TEXTS) {
        if (std::strncmp(code, row.code, OP_CODE_CHARS) == 0) return row.text;
    }
    return NOT_MAPPED;
}
