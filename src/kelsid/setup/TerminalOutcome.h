// What one terminal operation leaves for the PIN pad worker besides the result store: the
// outcome of the answers, the card of a payment, the totals and closing flags, the transaction
// data that goes into one notification record, and the version digits every record carries.
// Written and read by the PIN pad worker only (the answer parsers run on it).
#pragma once

#include <cstddef>

// Sizes, terminator included.
constexpr std::size_t ESITO_SIZE = 3;            // "00", "01" or the terminal's own two characters
constexpr std::size_t CARD_TEXT_SIZE = 50;       // gpanCarta, gtermid
constexpr std::size_t TRANS_IDENT_SIZE = 500;    // tmp_TRANS_IDENT_SSA
constexpr std::size_t VERSION_DIGITS_SIZE = 50;  // VERSSION_SSA

// Card type values of gtipoCarta.
constexpr int CARD_TYPE_NONE = -1;
constexpr int CARD_TYPE_PAGOBANCOMAT = 2;
constexpr int CARD_TYPE_OTHER = 4;

// Outcome of the running terminal operation; the worker empties it before each receive.
extern char esitoOperazione[ESITO_SIZE];
// Card of the last payment answer: its type, its number without leading '0' characters and the
// terminal id of that answer. The worker resets them at the start of every operation.
extern int gtipoCarta;
extern char gpanCarta[CARD_TEXT_SIZE];
extern char gtermid[CARD_TEXT_SIZE];
// true at the start of every operation; a refused totals or closing answer clears it.
extern bool esitoQuadratura;
// An approved closing answer sets it (at least one acquirer closed); the worker clears it.
extern bool EsitoChiusuraBankFlag;
// Transaction data of the running request for its notification record; the record that takes
// it empties it.
extern char tmp_TRANS_IDENT_SSA[TRANS_IDENT_SIZE];
// The program version without its dots ("2024" for 2.0.2.4), set when the worker starts.
extern char VERSSION_SSA[VERSION_DIGITS_SIZE];
