// vantor's constant set: operation codes, host message kinds, result and error codes, error
// texts, state codes and file names shared by every unit of the program.
#pragma once

#include "config/IniRicariche.h"
#include "crypto/KeyMaterial.h"

// Program version, written in the log prefix and sent to the hosts.
constexpr char VANTOR_VERSION[] = "2.0.2.4";

// Operation codes (request field 3).
constexpr char RICH_PIN[] = "00";
// Each code is text kept with its leading zero, e.g. "01", not a number.
constexpr char ENQUIRY_PIN[] = "01";
constexpr char CONFERMA[] = "02";
constexpr char ANNULLO[] = "03";
constexpr char CHIUSURA[] = "04";
constexpr char RICH_IDPIN[] = "05";
// Codes 19, 20 and 21 are the queries whose answers QueryAnswer builds: the outcome text in
// hexadecimal, the operation id and the id comparison.
constexpr char GET_MSGESITO[] = "19";
constexpr char GET_IDOPER[] = "20";
constexpr char GET_DATIOPER[] = "21";
constexpr char GET_STATO[] = "25";
constexpr char GET_NUMERR[] = "26";
constexpr char GET_MSGERR[] = "27";
constexpr char GET_DATIOPER_BP[] = "28";
// Codes 30 to 34 are the first-generation gift cards; RequestCheck holds their field 7 amount to 8
// digits.
constexpr char ACT_GC[] = "30";
constexpr char LOAD_GC[] = "31";
constexpr char PAY_GC[] = "32";
constexpr char BAL_GC[] = "33";
constexpr char CANC_GC[] = "34";
constexpr char GET_STATO_GC[] = "35";
constexpr char GET_NUMERR_GC[] = "36";
constexpr char CHK_AVAIL[] = "40";
constexpr char COMM_TRN[] = "41";
constexpr char REV_TRN[] = "42";
constexpr char RIAL_BP[] = "43";
constexpr char BILL_REQ[] = "44";
constexpr char BILL_CON[] = "45";
constexpr char BILL_RIS[] = "46";
// Code 47 carries a postal bill amount as typed, which RequestCheck limits to 24 characters
// without '-'.
constexpr char VER_POSTE[] = "47";
constexpr char CON_POSTE[] = "48";
constexpr char OPEN_TICK[] = "49";
constexpr char CLOSE_TICK[] = "50";
constexpr char RIAL_BC[] = "51";
constexpr char VALID_BC[] = "52";
constexpr char VOID_BC[] = "53";
constexpr char DEMATERIAL_BP[] = "54";
constexpr char DEREVERSAL_BP[] = "55";
constexpr char DECOMMIT_BP[] = "57";
constexpr char DE_RIA_DBP[] = "56";
// Codes 60 and 63 are the PagoPA notice and card payment whose amounts RequestCheck bounds.
constexpr char PAGAMENTO_PA[] = "60";
constexpr char CONFIRMATION_PA[] = "61";
constexpr char VERIFICA_STATO_PA[] = "62";
constexpr char PAGAMENTO_POSPA[] = "63";
// Codes 64 and 65 are the external gift cards, whose fields 6 and 7 may hold neither '|' nor '-'.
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
// Code 76 is the hybrid payment, with a card amount and a signed 32-bit second amount.
constexpr char PAYMENT_HYBRID[] = "76";
// Codes 77 to 82 are the second-generation gift cards, with a 32-bit amount in field 5.
constexpr char ACT_GCV2[] = "77";
constexpr char LOAD_GCV2[] = "78";
constexpr char PAY_GCV2[] = "79";
constexpr char BAL_GCV2[] = "80";
constexpr char CANC_GCV2[] = "81";
constexpr char BLOCK_GCV2[] = "82";
constexpr char RICH_PIN_ADV[] = "99";
// Three-letter codes share request field 3 with the two-digit ones.
constexpr char CHIUSURA_BPE[] = "CHI";
constexpr char TOTALI_BPE[] = "TOT";
constexpr char STORNO_CELIACHIA[] = "SCE";

// Host message kinds.
constexpr char RICHIESTA_BILL[] = "RBI";
constexpr char CONFERMA_BILL[] = "CBI";
constexpr char PRINT_BILL[] = "PBI";
constexpr char VERIFY_POSTE[] = "VPB";
constexpr char CONFERMA_POSTE[] = "CPB";
constexpr char VER_STAT_PAG_BOLL[] = "VSB";
constexpr char BC_OPENTICKET[] = "OPE";
constexpr char BC_CLOSETICKET[] = "CLO";
constexpr char BC_VALIDATION[] = "VAL";
constexpr char BC_VOID[] = "REV";
constexpr char BC_RIA[] = "RIA";
// Same text as BC_VALIDATION, so the text alone cannot tell the two kinds apart.
constexpr char DE_VALIDATION[] = "VAL";

// Request results (answer field 5).
constexpr char NO_ERROR[] = "0";
// Sent by the submit handlers when the worker is busy.
constexpr char ERR_STATO_INCONGRUENTE[] = "1008";
constexpr char ERR_MSG_ERRATO[] = "1011";
constexpr char ERR_TICKET_NON_CORR[] = "1012";

// Error codes of the current operation (cNUMERR_HOST).
constexpr char TRN_KO_TRAN_NOERR[] = "000";
// Error codes are three-digit text with leading zeros.
constexpr char TRN_KO_MANC_CONN_HOST[] = "001";
constexpr char TRN_KO_MANC_CONN_SVR[] = "002";
constexpr char TRN_KO_ERR_COM_TCP[] = "003";
constexpr char TRN_KO_ERR_COM_TCP_TMO[] = "004";
constexpr char TRN_KO_TMO_TRN[] = "009";
constexpr char TRN_KO_KO_INTERNO[] = "010";
constexpr char TRN_KO_KO_SERVER[] = "011";
constexpr char TRN_KO_KO_HOST[] = "100";
constexpr char TRN_KO_KO_RS[] = "200";

// Error texts of a failed operation (MsgErr).
constexpr char MSG_ERR_GENERIC[] = "ERRORE GENERICO INTERNO";
constexpr char MSG_ERR_MANC_CONN_HOST[] = "ERRORE TCP: CENTRO SERVIZI";
constexpr char MSG_ERR_MANC_CONN_SVR[] = "ERRORE TCP: SERVER RICARICHE";
constexpr char MSG_ERR_COM_TCP[] = "ERRORE DATI TCP";
constexpr char MSG_ERR_TIMEOUT_TCP[] = "ERRORE TIMEOUT RICEZIONE DATI TCP";
constexpr char MSG_NON_IDENTIFICATO[] = "03-MSG.NON IDENTIFICATO";
constexpr char MSG_ERR_ERRORE_PROVIDER[] = "ERRORE PROVIDER";

// Files in the working directory.
constexpr char DB_NAME[] = "Pel_Didazizo.db";
// CONFFILE and CONFFILE_ALT point at the utility INI module's names instead of holding copies.
constexpr const char* CONFFILE = Ini::UTILITY_INI_FILE;
constexpr const char* CONFFILE_ALT = Ini::UTILITY_INI_FILE_ALT;

// States of the current operation (STATO).
constexpr int STATO_INIZIALE = 0;
// getStatoCassa reports CONN_HOST while a request is pending, whatever STATO holds; this state and
// TRAN_IN_CORSO make the submit handlers refuse.
constexpr int CONN_HOST = 102;
constexpr int TRAN_IN_CORSO = 103;
// States from TRN_KO on do not make the submit handlers refuse, so a new request is accepted over
// them.
constexpr int TRN_KO = 104;
constexpr int ATT_CONF = 105;
constexpr int CONFERMATO = 107;
constexpr int ANNULATO = 108;
constexpr int OP_OK = 109;
constexpr int OP_KO = 110;

// Master key pair that unwraps the working keys of the utility INI.
using KeyMaterial::SKEY1;
using KeyMaterial::SKEY2;
