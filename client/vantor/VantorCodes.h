// Operation codes of vantor's cash-register protocol, one name for every two-character code.
#pragma once

namespace vantorlib {

// Top-ups, PIN sales and queries.
constexpr const char* RICH_PIN = "00";
// productField sends ENQUIRY_PIN, like every code other than RICH_PIN and RICH_PIN_ADV, with only
// 5 characters of a product code that is neither 8 nor 13 characters long, followed by "|".
constexpr const char* ENQUIRY_PIN = "01";
constexpr const char* CONFERMA = "02";
constexpr const char* ANNULLO = "03";
constexpr const char* CHIUSURA = "04";
constexpr const char* RICH_IDPIN = "05";
constexpr const char* GET_MSGESITO = "19";
constexpr const char* GET_IDOPER = "20";
constexpr const char* GET_DATIOPER = "21";
constexpr const char* GET_STATO = "25";
constexpr const char* GET_NUMERR = "26";
constexpr const char* GET_MSGERR = "27";
constexpr const char* GET_DATIOPER_BP = "28";
// productField tells this code apart from the others with strcmp on its text. With it, a
// 13-character product code goes out without the leading "|", and a code of any other length goes
// out whole with no "|" at all.
constexpr const char* RICH_PIN_ADV = "99";

// Gift cards of the first generation.
constexpr const char* ACT_GC = "30";
// ACT_GC, LOAD_GC and PAY_GC follow the check-flag field of firstWithFlag. BAL_GC and CANC_GC
// follow the fixed "00" of kNoFlag instead.
constexpr const char* LOAD_GC = "31";
constexpr const char* PAY_GC = "32";
constexpr const char* BAL_GC = "33";
constexpr const char* CANC_GC = "34";
constexpr const char* GET_STATO_GC = "35";
constexpr const char* GET_NUMERR_GC = "36";

// Vouchers, bills and postal bills.
constexpr const char* CHK_AVAIL = "40";
constexpr const char* COMM_TRN = "41";
constexpr const char* REV_TRN = "42";
constexpr const char* RIAL_BP = "43";
// BILL_REQ, BILL_CON and BILL_RIS are sent by billPayment. VER_POSTE and VER_BOLL_UTENZA are sent
// by billVerification, after the bill amount has been checked.
constexpr const char* BILL_REQ = "44";
constexpr const char* BILL_CON = "45";
constexpr const char* BILL_RIS = "46";
constexpr const char* VER_POSTE = "47";
constexpr const char* CON_POSTE = "48";
constexpr const char* OPEN_TICK = "49";
constexpr const char* CLOSE_TICK = "50";
constexpr const char* RIAL_BC = "51";
constexpr const char* VALID_BC = "52";
constexpr const char* VOID_BC = "53";
constexpr const char* DEMATERIAL_BP = "54";
constexpr const char* DEREVERSAL_BP = "55";
constexpr const char* DE_RIA_DBP = "56";
constexpr const char* DECOMMIT_BP = "57";

// PagoPA notices, external gift cards, utility bills and hybrid payments.
constexpr const char* PAGAMENTO_PA = "60";
constexpr const char* CONFIRMATION_PA = "61";
constexpr const char* VERIFICA_STATO_PA = "62";
constexpr const char* PAGAMENTO_POSPA = "63";
// These two codes go through external(), which sends the amount as 9 digits at most, at the end of
// the request.
constexpr const char* ATTIVAZIONE_EXTGC = "64";
constexpr const char* DISATTIVAZIONE_EXTGC = "65";
constexpr const char* ATTIVAZIONE_EPAY = "66";
constexpr const char* DIS_ATTIVAZIONE_EPAY = "67";
constexpr const char* ATTIVAZIONE_TSP = "68";
constexpr const char* VER_BOLL_UTENZA = "69";
constexpr const char* CONF_BOLL_UTENZA = "70";
constexpr const char* ANN_BOLL_UTENZA = "71";
constexpr const char* GET_BOLL_TRANSID = "72";
constexpr const char* GET_BOLL_MSGERR = "73";
constexpr const char* GET_BOLL_SCON = "74";
constexpr const char* VER_PAG_BOLL = "75";
constexpr const char* PAYMENT_HYBRID = "76";

// Gift cards of the second generation.
constexpr const char* ACT_GCV2 = "77";
// Every second-generation code fills the first %s of kGiftcardV2Format, with the empty field 2 in
// front of it.
constexpr const char* LOAD_GCV2 = "78";
constexpr const char* PAY_GCV2 = "79";
constexpr const char* BAL_GCV2 = "80";
constexpr const char* CANC_GCV2 = "81";
constexpr const char* BLOCK_GCV2 = "82";

}  // namespace vantorlib
