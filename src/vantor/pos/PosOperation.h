// The operation kinds of vantor's PIN pad layer, their names, and the settings of its terminal
// channel.
#pragma once

#include <string>

namespace Pos {

namespace TipoOperazione {
enum Tipo {
    PAGAMENTO_POSPA = 0,
    IMPORTO = 1,
    STORNO = 2,
    PAGAMENTO = 3,
    PAGAMENTO_CELIACHIA = 4,
    PAGAMENTO_BPE = 5,
    CHIUSURA = 6,
    TOTALI = 7,
    VOID_BPE = 8,
    BALANCE_BPE = 9,
    RISTAMPA_SCONTRINO_BPE = 10,
    REPRINT_RECEIPT = 11,
    GET_LAST_ESITO = 12,
    CONFERMA = 13,
};
}  // namespace TipoOperazione

// The kind's name ("PAGAMENTO_POSPA", "IMPORTO"...); "na" for any other value.
std::string TipoOperazioneToString(int kind);

constexpr int POS_CONNECT_TMO = 10000;   // connect time-out, milliseconds
constexpr int POS_RCV_TMO = 500;         // socket receive time-out after connecting, seconds
constexpr int POS_SND_TMO = 5;           // socket send time-out, seconds
constexpr int RCV_ONE_BYTE = 1;          // socket receive buffer and most bytes of one receive
constexpr int TIME_OUT_ALARM = -57;      // wait result: a serial wait ended by its time-out
constexpr int SOCKET_ERROR_RCV = -56;    // wait result: the Ethernet link failed
constexpr int TIME_OUT_LAST_ESITO = 10;  // wait result: an Ethernet wait ended by its time-out
constexpr int WAIT_LAST_ESITO_TMO = 5;   // seconds for the answer to the last-outcome request

// Terminal types of the payment INI key POS that speak the Ingenico message set.
constexpr int TERMINAL_INGENICO = 1;
constexpr int TERMINAL_PELVORIA = 2;
constexpr int TERMINAL_VERIFONE_VX = 3;
bool speaksIngenico(int terminalType);

// value written with a printf format of one long ("%08ld"...).
std::string formatLong(const char* format, long value);

// Link kinds of TIPO_SCAMBIO_IMPORTO.
constexpr int LINK_ETHERNET = 1;
constexpr int LINK_RS232 = 2;

}  // namespace Pos
