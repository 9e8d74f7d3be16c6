// kelsid's flat reader of EMV_didazizo.ini: the configuration globals that the listener, the
// worker and the terminal protocols read, its key finder, and the notification database set-up.
#pragma once

#include <cstddef>

#include "base/ConsoleTrace.h"  // _debug_file: DEBUG set to Y or y (also filled here)

namespace KelsidIni {

// Sizes of the text globals, terminator included.
enum : std::size_t {
    SERIAL_PORT_SIZE = 7,
    FLAG_TEXT_SIZE = 2,  // grassetto, normale, conferma_Importo, STAMPA_TR_KO_CASSA
    DEBUG_SIZE = 3,
    IP_SIZE = 16,
    RUPP_ECOMM_SIZE = 17,
    AUTH_CODE_PATTERNS_SIZE = 500,
    NUMBER_WORK_SIZE = 10,  // a number's value is read into this many characters
    FILE_LIMIT = 8000,      // the file must be shorter
};

// TIPO_SCAMBIO_IMPORTO as a number.
constexpr int SCAMBIO_RS232 = 2;
constexpr int SCAMBIO_ETHERNET = 3;

// Defaults of the optional keys.
constexpr char DEFAULT_IP[] = "0.0.0.0";
constexpr int DEFAULT_FILE_SIZE_MB = 1;
constexpr int DEFAULT_TMO_PAGAMENTO_DTP = 60;
constexpr int DEFAULT_TMO_PAGAMENTO_ADV = 65;
constexpr int DEFAULT_SHOW_QRCODE_POS = 1;
constexpr int DEFAULT_PORTA_PELPAYMGR = 50001;

// Finds the first occurrence of key ("NAME=", also inside a longer word) in text and copies
// the value after it, up to the next line feed (a carriage return before it kept), into value
// (size characters): a value that does not fit is cut to size - 1 characters, and nothing is
// written when size is below 1. 1 when found; 0, value untouched, when the key is absent or no
// line feed follows it. The caller clears value.
int argv_parse(const char* text, const char* key, char* value, int size);

// Reads EMV_didazizo.ini of the working directory once into the globals below (a second call
// after a success reports success at once). 0 when the file cannot be opened, reads 0 bytes or
// FILE_LIMIT bytes or more, or one of the first fifteen keys is missing; else 1. With
// SSA_NOTIFICATIONS 1 it then creates the tables of the notification database that are
// missing; a failed set-up is logged and changes nothing of the result.
int leggiIni();

// The terminal type of the payment INI (Ini::Didazizo::getTipoPos); 0, a type that allows no
// operation, when its key table was not read.
int terminalType();

// For tests: empties the globals so that the next leggiIni reads the file again.
void reset();

}  // namespace KelsidIni

// Filled by KelsidIni::leggiIni at start-up, read-only afterwards.
extern char SERIAL_PORT[KelsidIni::SERIAL_PORT_SIZE];
extern char grassetto[KelsidIni::FLAG_TEXT_SIZE];
extern char normale[KelsidIni::FLAG_TEXT_SIZE];
extern char conferma_Importo[KelsidIni::FLAG_TEXT_SIZE];
extern char STAMPA_TR_KO_CASSA[KelsidIni::FLAG_TEXT_SIZE];
extern int Tmo_Importo;
extern int Tmo_Pagamento;
extern int Tmo_Storno;
extern int Tmo_Totali;
extern int Tmo_Chiusura;
extern int Abil_Chius_Scon;
extern int Abil_Scon_Dett;
extern int Tmo_Att_Chius_Scon;
extern int Stampante_Backup;
extern char IP_SSA_SERVER[KelsidIni::IP_SIZE];
extern int PORT_SSA_SERVER;
extern int SSA_NOTIFICATIONS;
extern int File_Size_MB;
extern int DELAY_PENDING_TRAN_MSEC;
extern int Tmo_PagamentoDTP;
extern int TMO_PAGAMENTO_ADV;
extern int ENABLED_TRANSID_VARIATION;
extern char RUPP_ECOMM[KelsidIni::RUPP_ECOMM_SIZE];
extern int TIPO_SCAMBIO_IMPORTO;
extern char IP_POS[KelsidIni::IP_SIZE];
extern int PORT_POS;
extern int PORT_POS_BPE;
extern char AUTH_CODE_PATTERNS[KelsidIni::AUTH_CODE_PATTERNS_SIZE];
extern int ENABLE_RETRY_ESITO;
extern int BPE_PROTOCOL_V2;
extern int TMO_BPE;
extern int NUM_PAGAMENTI_TOT_CHI_RECEIPT;
extern int SHOW_QRCODE_POS;
extern int PORTA_PELPAYMGR;
