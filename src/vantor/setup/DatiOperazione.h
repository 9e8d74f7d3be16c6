// Record of vantor's current operation: fixed-width texts, each terminated within its width.
#pragma once

#include "wire/FieldLimits.h"

struct DatiOperazione {
    char ticket[11];
    char numScontrino[13];
    char codiceProdotto[15];
    char importo[11];
    char IdOper[21];
    char IdPIN[21];
    char PIN[25];
    char ScadenzaPIN[9];
    char campoRisposta10[12];
    char campoRisposta12[6];
    char terminale[20];
    char DescrizioneServizio[41];
    char MsgEsito[45000];
    char riga2[41];
    char riga3[41];
    char riga4[41];
    char riga5[41];
    char riga6[41];
    char IdTransazione[25];
    char MsgErr[FieldLimits::kErrorTextChars + 1];  // as much as a till reads of it
    char cardInfo[20];
    char flagModeCheck[2];
    char TXREF[31];
    char RUPP[17];    // voucher identifier or device code
    char lista[500];  // voucher list with its tags
    char Progressive[15];
    char tipoBuono[10];
    char CodiceTransazione[75];  // bill code with its provider tag
    char IdUtenza[50];
    char ImportoBollettino[25];
    char NumBollettino[50];
    char CodiceScontrino[50];
};
