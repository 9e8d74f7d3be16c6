// What the answer parsers of the terminal driver leave for the PIN pad worker, and what the
// worker hands them: the outcome of the last answer, the totals and closing flags, the card of
// the last payment answer, the transaction data for the notification record and the version
// digits of the records. Only the PIN pad worker's thread reads and writes them.
#pragma once

#include <cstddef>

#include "kelsid/TerminalHandOff.h"  // TRANSACTION_DATA_SIZE

constexpr std::size_t ESITO_SIZE = 3;          // "00" approved, "01" refused
constexpr std::size_t CARD_GLOBAL_SIZE = 50;   // gpanCarta, gtermid
constexpr std::size_t VERSION_DIGITS_SIZE = 50;
constexpr int CARD_TYPE_NONE = -1;             // gtipoCarta before a payment answer
constexpr int CARD_TYPE_PAGOBANCOMAT = 2;      // looked up as "PB" in the card ranges
constexpr int CARD_TYPE_OTHER = 4;

// Outcome of the last parsed answer; emptied before every receive.
extern char esitoOperazione[ESITO_SIZE];
// True while every totals part squares; a refused part clears it, each end sets it again.
extern bool esitoQuadratura;
// True once a bank closed with outcome "00"; the worker clears it when it uses it.
extern bool EsitoChiusuraBankFlag;
// Card number (without its leading '0' characters), terminal id and card type of the last
// payment answer.
extern char gpanCarta[CARD_GLOBAL_SIZE];
extern char gtermid[CARD_GLOBAL_SIZE];
extern int gtipoCarta;
// The request's transaction data, moved here out of TRANS_INDENT_SSA by the worker; the
// record builders consume and empty it.
extern char tmp_TRANS_IDENT_SSA[TRANSACTION_DATA_SIZE];
// The program version's digits ("2024" for 2.0.2.4), set when the worker starts.
extern char VERSSION_SSA[VERSION_DIGITS_SIZE];
