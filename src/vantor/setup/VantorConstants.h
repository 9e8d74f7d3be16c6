// vantor's constant set: operation codes, host message kinds, result and error codes, error
// texts, state codes and file names shared by every unit of the program.
#pragma once

#include "config/IniRicariche.h"
#include "crypto/KeyMaterial.h"
#include "db/PendingTables.h"
#include "wire/OperationCodes.h"
#include "wire/ResultCodes.h"  // request results and states

// Program version, written in the log prefix and sent to the hosts.
constexpr char VANTOR_VERSION[] = "2.0.2.4";

// Operation codes (request field 3).
using namespace OperationCodes;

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
constexpr char DE_VALIDATION[] = "VAL";

// Error codes of the current operation (cNUMERR_HOST).
constexpr char TRN_KO_TRAN_NOERR[] = "000";
constexpr char TRN_KO_MANC_CONN_HOST[] = "001";
constexpr char TRN_KO_MANC_CONN_SVR[] = "002";
constexpr char TRN_KO_ERR_COM_TCP[] = "003";
constexpr char TRN_KO_ERR_COM_TCP_TMO[] = "004";
constexpr char TRN_KO_TMO_TRN[] = "009";
constexpr char TRN_KO_KO_INTERNO[] = "010";
constexpr char TRN_KO_KO_SERVER[] = "011";
// A hybrid payment whose card was charged while the host never learnt the card outcome.
constexpr char TRN_KO_CARTA_NON_CONFERMATA[] = "020";
// An operation the worker does not run: it ends at once, nothing charged.
constexpr char TRN_KO_OP_NON_DISPONIBILE[] = "021";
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
constexpr char MSG_ERR_CARTA_NON_CONFERMATA[] = "CARTA ADDEBITATA, PAGAMENTO NON CONFERMATO";
// A request refused before anything was sent (a field its receiver would misread).
constexpr char MSG_ERR_RICHIESTA[] = "DATI RICHIESTA NON VALIDI";

// Files in the working directory.
using PendingTables::DB_NAME;
constexpr const char* CONFFILE = Ini::UTILITY_INI_FILE;
constexpr const char* CONFFILE_ALT = Ini::UTILITY_INI_FILE_ALT;

// Master key pair that unwraps the working keys of the utility INI.
using KeyMaterial::SKEY1;
using KeyMaterial::SKEY2;
