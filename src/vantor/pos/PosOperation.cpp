// Names of the PIN pad operation kinds.
#include "vantor/pos/PosOperation.h"

#include <cstdio>

namespace Pos {

namespace {
// The names are in enum order, so the index of each name is the value of its TipoOperazione kind.
// Both lists must change together.
const char* const KIND_NAMES[] = {"PAGAMENTO_POSPA",
                                  "IMPORTO",
                                  "STORNO",
                                  "PAGAMENTO",
                                  "PAGAMENTO_CELIACHIA",
                                  "PAGAMENTO_BPE",
                                  "CHIUSURA",
                                  "TOTALI",
                                  "VOID_BPE",
                                  "BALANCE_BPE",
                                  "RISTAMPA_SCONTRINO_BPE",
                                  "REPRINT_RECEIPT",
                                  "GET_LAST_ESITO",
                                  "CONFERMA"};
// The count comes from the table, so any value outside it gets "na".
constexpr int KIND_COUNT = sizeof KIND_NAMES / sizeof KIND_NAMES[0];
constexpr std::size_t NUMBER_SIZE = 32;
}  // namespace

// The 32-byte buffer is enough for any long. snprintf truncates a longer result from a format with
// wide padding.
std::string formatLong(const char* format, long value) {
    char text[NUMBER_SIZE];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string TipoOperazioneToString(int kind) {
    if (kind < 0 || kind >= KIND_COUNT) return "na";
    return KIND_NAMES[kind];
}

bool speaksIngenico(int terminalType) {
    // Types 1 to 3 inclusive; any other value of the POS key is treated as a non-Ingenico
    // terminal.
    return terminalType >= TERMINAL_INGENICO && terminalType <= TERMINAL_VERIFONE_VX;
}

}  // namespace Pos
