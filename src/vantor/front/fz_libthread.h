// Submit handlers' shared data: the request handed to the worker (sMSG_IN) and the ticket of
// the current operation (TICKET) with its lock and accessors.
#pragma once

#include <pthread.h>

#include <cstddef>

constexpr std::size_t MSG_IN_SIZE = 50000;
constexpr std::size_t TICKET_SIZE = 11;  // a ticket of at most 10 characters and its NUL

// Request text handed to the worker, checksum characters included. Guarded by msg_in_mutex:
// the listener takes it to write (handOffRequest), the worker to copy it out (the hand-off's
// take), see HandOff.h.
extern char sMSG_IN[MSG_IN_SIZE];
extern pthread_mutex_t msg_in_mutex;  // defined with the start-up

// Ticket of the current operation. Guarded by ticket_mutex, taken only by the accessors below:
// the listener's submit handlers write it, the submit answers and the query 20 read it.
extern char TICKET[TICKET_SIZE];
extern pthread_mutex_t ticket_mutex;

// Keeps at most 10 characters of text (null: the empty ticket).
void setTicket(const char* text);
// out: at least TICKET_SIZE characters; always terminated.
void getTicket(char* out);
// Sets TICKET from field 4 of a request (at most 10 characters; a missing field empties it).
void setTicketFromRequest(const char* request);
