// kelsid's constant set: its port, the error codes of an operation, the currency, its files and
// the texts of the terminal protocols.
#pragma once

#include "base/Version.h"
#include "db/PendingTables.h"
#include "wire/ResultCodes.h"  // request results and states

// The cash-register listener's port (TCPListenPort); never changed.
constexpr unsigned KELSID_PORT = 30000;

// Error codes of an operation (stored with state 104 or 110, read with GNE).
constexpr char TRN_KO_TRAN_NOERR[] = "000";      // no error yet
constexpr char TRN_KO_MANC_CONN_HOST[] = "001";  // connection failed
constexpr char TRN_KO_TMO_TRN[] = "009";         // terminal silent
constexpr char TRN_KO_KO_HOST[] = "011";         // refused
constexpr char ERR_PARAM_INI[] = "1013";         // the terminal type does not allow the operation

constexpr char DIVISA[] = "EUR";

// Files in the working directory.
constexpr char CONFFILE[] = "EMV_didazizo.ini";
using PendingTables::DB_NAME;
constexpr char TERMIDLOGFILE[] = "_termid.txt";
constexpr char IMPORTOLOGFILE[] = "_importo.txt";
constexpr char STARTUP_ERROR_FILE[] = "_StartupError.log";

// Texts of the terminal protocols and of the serial-port lookup.
constexpr char ERRORE_SOCKET[] = "Errore Socket";
constexpr char ERRORE_MESSAGGIO[] = "Err. Ricez. Msg";
constexpr char MSG_RICEVUTO_NON_VALIDO[] = " Messaggio non corretto ";
constexpr char INVIO_ETHERNET_KO[] = "Invio dati fallito ETHERNET";
constexpr char INVIO_RS232_KO[] = "Invio dati fallito RS232";
constexpr char PATTERN_HEADER_SIG[] = "SIG";
constexpr char COM_STRING[] = "COM";
constexpr char ACM_STRING[] = "ACM";
constexpr char CONNESSIONE_SERIALE_KO[] = "Connessione seriale NON stabilita";
constexpr char MERCHANT_SERVER_ERROR[] = "Merchant server error";
constexpr char CRC_ERRATO[] = "CRC ERRATO";
constexpr char TEMPO_CONFERMA_ESAURITO[] = "Tempo Per Conferma Esaurito";

// STX, "HANDSHAKE", ETX: what a terminal of the second voucher protocol awaits after the first
// ACK (and after an acknowledged QR code).
constexpr char HANDSHAKE_BPE[] = "\x02HANDSHAKE\x03";
constexpr int HANDSHAKE_LENGTH = sizeof HANDSHAKE_BPE - 1;
