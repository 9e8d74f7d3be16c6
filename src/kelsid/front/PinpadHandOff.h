// kelsid's hand-off from the listener to the PIN pad worker: the request buffer sMSG_IN, the
// worker's wake-up, and the ticket and cash-register id of the request being served.
#pragma once

#include <pthread.h>

#include <cstddef>

#include "front/RequestHandOff.h"

constexpr std::size_t MSG_IN_SIZE = 9000;  // sMSG_IN and the listener's request buffer
constexpr std::size_t TICKET_SIZE = 11;    // a ticket of 10 characters
constexpr std::size_t CASSA_ID_SIZE = 5;   // request field 2, at most 4 characters kept

// The request handed to the worker, under msg_in_mutex.
extern char sMSG_IN[MSG_IN_SIZE];
extern pthread_mutex_t msg_in_mutex;
// The worker's wake-up; the mutex also guards the hand-off's pending marks.
extern pthread_mutex_t PinpadTh_condition_mutex;
extern pthread_cond_t PinpadTh_condition_cond;

// The one hand-off of the process: the listener offers, the worker takes and releases.
extern Front::HandOff gPinpadHandOff;

// Cash-register id of the request being served (field 2), echoed in every answer; written and
// read by the listener thread only.
extern char cassaID[CASSA_ID_SIZE];

// Ticket of the running operation (request field 4 of the operation that started it), under
// its own mutex: the handlers set it on the listener thread, the worker may set it too.
void setTicket(const char* ticket);
// Copies the ticket into out (at least TICKET_SIZE characters), terminated.
void getTicket(char* out);
