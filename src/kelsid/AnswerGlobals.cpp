// The values the answer parsers and the PIN pad worker share on the worker's thread.
#include "kelsid/AnswerGlobals.h"

char esitoOperazione[ESITO_SIZE] = {0};
bool esitoQuadratura = true;
bool EsitoChiusuraBankFlag = false;
char gpanCarta[CARD_GLOBAL_SIZE] = {0};
char gtermid[CARD_GLOBAL_SIZE] = {0};
int gtipoCarta = CARD_TYPE_NONE;
char tmp_TRANS_IDENT_SSA[TRANSACTION_DATA_SIZE] = {0};
char VERSSION_SSA[VERSION_DIGITS_SIZE] = {0};
