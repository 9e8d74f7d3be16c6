// Submit handlers' shared data: the request handed to the worker (sMSG_IN) and the ticket of
// the current operation (TICKET) with its lock and accessors.
#pragma once

#include <pthread.h>

#include <cstddef>

constexpr std::size_t MSG_IN_SIZE = 50000;
constexpr std::size_t TICKET_SIZE = 11;  // a ticket of at most 10 characters and its NUL

// Request text handed to the worker, checksum characters included; written and read only
// under msg_in_mutex (see HandOff.h, which does both).
extern char sMSG_IN[MSG_IN_SIZE];
extern pthread_mutex_t msg_in_mutex;  // defined with the start-up

// Ticket of the current operation; read and written only through the accessors below, which
// take ticket_mutex (the listener writes it, the worker and the query 20 read it).
extern char TICKET[TICKET_SIZE];
extern pthread_mutex_t ticket_mutex;

// Keeps at most 10 characters of text (null: the empty ticket).
void setTicket(const char* text);
// out: at least TICKET_SIZE characters; always terminated.
void getTicket(char* out);
// Sets TICKET from field 4 of a request (at most 10 characters; a missing field empties it).
void setTicketFromRequest(const char* request);
