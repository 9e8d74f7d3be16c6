// vantor's shared transaction state: operation state, error code, bill receipt and operation
// record, each behind its own mutex, with the accessors the worker and the listener use.
#pragma once

#include <pthread.h>

#include <string>

#include "vantor/setup/DatiOperazione.h"

constexpr int NUMERR_SIZE = 4;
constexpr int SCONTRINO_SIZE = 5000;

// Operation state; guarded by stato_mutex, taken by setSTATO (the worker) and getSTATO (the
// worker and the listener's handlers).
extern int STATO;
// Error code of the operation; guarded by numerr_mutex, taken by setNumErr (the worker) and
// getNumErr (the listener's queries).
extern char cNUMERR_HOST[NUMERR_SIZE];
// Bill receipt; guarded by numerr_mutex, taken by setScontrino and ConcatScontrino (the worker)
// and getScontrino (the listener's query 74).
extern char Scontrino[SCONTRINO_SIZE];
// Operation record; guarded by DatiOper_mutex, taken by the worker around every write and by
// the accessors below (the listener's queries).
extern DatiOperazione DatiOper;

extern pthread_mutex_t stato_mutex;
// Guards both cNUMERR_HOST and Scontrino.
extern pthread_mutex_t numerr_mutex;
// Guards DatiOper; setSTATO and setNumErr may be called while it is held, never the reverse.
extern pthread_mutex_t DatiOper_mutex;

void setSTATO(int n);
int getSTATO();
// Keeps at most three characters of code.
void setNumErr(const char* code);
// out: at least 4 characters.
void getNumErr(char* out);
// Keeps at most 4999 characters of text.
void setScontrino(const char* text);
// Appends what fits within 4999 characters.
void ConcatScontrino(const char* text);
// out: at least 5000 characters.
void getScontrino(char* out);
// Keeps at most 44999 characters of text.
void setMsgEsito(const std::string& text);
void getMsgEsito(std::string& out);
// out: at least 101 characters.
void getMsgErr(char* out);
// out (at least 21 characters) gets IdOper when ticket is the record's ticket, else "".
void getIdOper(const char* ticket, char* out);
// Copies whole fields, in this order: IdOper, IdPIN, PIN, ScadenzaPIN, campoRisposta10,
// importo, campoRisposta12, terminale, DescrizioneServizio, MsgEsito, riga2 to riga6,
// IdTransazione, MsgErr. Each output must be at least as wide as its field.
void getDatiOper(char* o1, char* o2, char* o3, char* o4, char* o5, char* o6, char* o7, char* o8,
                 char* o9, char* o10, char* o11, char* o12, char* o13, char* o14, char* o15,
                 char* o16, char* o17);
