// kelsid's result store: the state, error code, receipt and additional data of the running
// terminal operation, written by the worker and the handlers, read by the queries. Every
// accessor takes its buffer's mutex for one copy and holds no other.
#pragma once

#include <pthread.h>

#include <cstddef>

constexpr std::size_t NUMERR_CHARS = 4;       // an error code keeps at most 4 characters
constexpr std::size_t NUMERR_OUT_SIZE = 5;    // what getNumErr writes, terminator included
constexpr std::size_t SCONTRINO_SIZE = 8000;  // receipt: at most 7999 characters
constexpr std::size_t DATIAGG_SIZE = 150;     // additional data: at most 149 characters

// Operation state, under stato_mutex.
extern int STATO;
// Error code, under numerr_mutex; kept terminated (one byte more than the 4 characters).
extern char cNUMERR_HOST[NUMERR_CHARS + 1];
// Receipt text and additional data, both under cScontr_mutex.
extern char cSCONTRINO[SCONTRINO_SIZE];
extern char cDATIAGG[DATIAGG_SIZE];

extern pthread_mutex_t stato_mutex;
extern pthread_mutex_t numerr_mutex;
extern pthread_mutex_t cScontr_mutex;

void setSTATO(int state);
int getSTATO();

// Keeps at most the first 4 characters of code (null: empty).
void setNumErr(const char* code);
// Writes the stored code, terminated, into out (size characters, at least NUMERR_OUT_SIZE for
// the whole code; a smaller out gets the code cut to size - 1).
void getNumErr(char* out, std::size_t size = NUMERR_OUT_SIZE);

// Without append the receipt is emptied first; then text is appended whole when the receipt
// stays within the 7998 characters a cash register reads of it (FieldLimits::kReceiptChars),
// else as many of its whole lines as fit, with a WARN line telling what was left out.
void setcScontr(const char* text, bool append);
// Clears size characters of out and copies at most size - 1 characters of the receipt; returns
// out.
char* getcScontr(char* out, int size);

// The same on the additional data (149 characters in all).
void setcDatiAgg(const char* text, bool append);
char* getcDatiAgg(char* out, int size);
