// The PIN pad worker's values of a terminal operation (see TerminalOutcome.h).
#include "kelsid/setup/TerminalOutcome.h"

char esitoOperazione[ESITO_SIZE] = {0};
int gtipoCarta = CARD_TYPE_NONE;
char gpanCarta[CARD_TEXT_SIZE] = {0};
char gtermid[CARD_TEXT_SIZE] = {0};
bool esitoQuadratura = true;
bool EsitoChiusuraBankFlag = false;
char tmp_TRANS_IDENT_SSA[TRANS_IDENT_SIZE] = {0};
char VERSSION_SSA[VERSION_DIGITS_SIZE] = {0};
