// Operation codes of the cash-register protocol (request field 3), one name for each code: the
// server's dispatch and the client library's requests both take them from here.
#pragma once

namespace OperationCodes {

// Top-ups, PIN sales and queries.
constexpr char RICH_PIN[] = "00";
constexpr char ENQUIRY_PIN[] = "01";
constexpr char CONFERMA[] = "02";
constexpr char ANNULLO[] = "03";
constexpr char CHIUSURA[] = "04";
constexpr char RICH_IDPIN[] = "05";
constexpr char GET_MSGESITO[] = "19";
constexpr char GET_IDOPER[] = "20";
constexpr char GET_DATIOPER[] = "21";
constexpr char GET_STATO[] = "25";
constexpr char GET_NUMERR[] = "26";
constexpr char GET_MSGERR[] = "27";
constexpr char GET_DATIOPER_BP[] = "28";
constexpr char RICH_PIN_ADV[] = "99";

// Gift cards of the first generation.
constexpr char ACT_GC[] = "30";
constexpr char LOAD_GC[] = "31";
constexpr char PAY_GC[] = "32";
constexpr char BAL_GC[] = "33";
constexpr char CANC_GC[] = "34";
constexpr char GET_STATO_GC[] = "35";
constexpr char GET_NUMERR_GC[] = "36";

// Vouchers, bills and postal bills.
constexpr char CHK_AVAIL[] = "40";
constexpr char COMM_TRN[] = "41";
constexpr char REV_TRN[] = "42";
constexpr char RIAL_BP[] = "43";
constexpr char BILL_REQ[] = "44";
constexpr char BILL_CON[] = "45";
constexpr char BILL_RIS[] = "46";
constexpr char VER_POSTE[] = "47";
constexpr char CON_POSTE[] = "48";
constexpr char OPEN_TICK[] = "49";
constexpr char CLOSE_TICK[] = "50";
constexpr char RIAL_BC[] = "51";
constexpr char VALID_BC[] = "52";
constexpr char VOID_BC[] = "53";
constexpr char DEMATERIAL_BP[] = "54";
constexpr char DEREVERSAL_BP[] = "55";
constexpr char DE_RIA_DBP[] = "56";
constexpr char DECOMMIT_BP[] = "57";

// PagoPA notices, external gift cards, utility bills and hybrid payments.
constexpr char PAGAMENTO_PA[] = "60";
constexpr char CONFIRMATION_PA[] = "61";
constexpr char VERIFICA_STATO_PA[] = "62";
constexpr char PAGAMENTO_POSPA[] = "63";
constexpr char ATTIVAZIONE_EXTGC[] = "64";
constexpr char DISATTIVAZIONE_EXTGC[] = "65";
constexpr char ATTIVAZIONE_EPAY[] = "66";
constexpr char DIS_ATTIVAZIONE_EPAY[] = "67";
constexpr char ATTIVAZIONE_TSP[] = "68";
constexpr char VER_BOLL_UTENZA[] = "69";
constexpr char CONF_BOLL_UTENZA[] = "70";
constexpr char ANN_BOLL_UTENZA[] = "71";
constexpr char GET_BOLL_TRANSID[] = "72";
constexpr char GET_BOLL_MSGERR[] = "73";
constexpr char GET_BOLL_SCON[] = "74";
constexpr char VER_PAG_BOLL[] = "75";
constexpr char PAYMENT_HYBRID[] = "76";

// Gift cards of the second generation.
constexpr char ACT_GCV2[] = "77";
constexpr char LOAD_GCV2[] = "78";
constexpr char PAY_GCV2[] = "79";
constexpr char BAL_GCV2[] = "80";
constexpr char CANC_GCV2[] = "81";
constexpr char BLOCK_GCV2[] = "82";

// The three-character codes.
constexpr char CHIUSURA_BPE[] = "CHI";
constexpr char TOTALI_BPE[] = "TOT";
constexpr char STORNO_CELIACHIA[] = "SCE";

}  // namespace OperationCodes
