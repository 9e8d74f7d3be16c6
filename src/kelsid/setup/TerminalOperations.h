// kelsid's terminal operation numbers (the running operation the PIN pad worker passes to the
// driver) and the terminal types of the payment INI's POS key.
#pragma once

namespace TerminalOp {

constexpr int APERTURA = 1;
constexpr int CHIUSURA = 2;
constexpr int PAGAMENTO = 3;
constexpr int STORNO = 4;
constexpr int TOTALI = 5;
constexpr int CONFERMA = 6;
constexpr int PAGAMENTO_DTP = 11;
constexpr int REPRINT_RECEIPT = 12;
constexpr int GET_LAST_ESITO = 13;
constexpr int PAGAMENTO_BPE = -2;
constexpr int RISTAMPA_SCONTRINO_BPE = -3;
constexpr int BALANCE_BPE = -4;
constexpr int PAGAMENTO_ADV = -5;
constexpr int STORNO_ADV = -6;
constexpr int STORNO_BPE = -7;
constexpr int PAGAMENTO_ADV_GET_RESULT = -70;
constexpr int PAGAMENTO_CELIACHIA = -105;

// The meal-voucher operations, which share one answer layout.
constexpr bool isBpeFamily(int op) {
    return op == PAGAMENTO_CELIACHIA || op == STORNO_BPE || op == PAGAMENTO_BPE ||
           op == BALANCE_BPE || op == RISTAMPA_SCONTRINO_BPE;
}

}  // namespace TerminalOp

namespace TerminalType {

constexpr int NONE = 0;  // no usable POS value
constexpr int INGENICO = 1;
constexpr int PELVORIA = 2;
constexpr int VERIFONE_VX = 3;
constexpr int CASTLES_PROT = 4;
constexpr int GEMALTO = 5;

// INGENICO, PELVORIA and VERIFONE_VX speak one message set.
constexpr bool isIngenicoFamily(int type) {
    return type == INGENICO || type == PELVORIA || type == VERIFONE_VX;
}

}  // namespace TerminalType
