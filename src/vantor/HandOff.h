// Hand-off of an accepted request from the listener to the worker thread: one pending
// request at a time, taken exactly once.
//
// Listener side (a submit handler):
//   1. refuse with "1008" when getStatoCassa() is CONN_HOST or TRAN_IN_CORSO (a request that
//      was handed over and not yet started reads as CONN_HOST);
//   2. answer "0";
//   3. handOffRequest(request, length).
// Worker side: takeRequest() waits for a request and copies it; the worker then sets the
// operation's first state (or nothing, for a code it does not run) and calls
// releaseRequest(). Until then the request still counts as pending.
#pragma once

#include <cstddef>

// State as the cash register is to see it: CONN_HOST (102) while a request is pending,
// otherwise getSTATO().
int getStatoCassa();

// True while a request is handed over and the worker has not released it yet.
bool isRequestPending();

// Copies the first len bytes of request (cut to fit sMSG_IN, always terminated) into sMSG_IN
// under msg_in_mutex, marks it pending and wakes the worker under HostTh_condition_mutex.
// False, with nothing copied or signalled, when a request is already pending.
bool handOffRequest(const char* request, std::size_t len);

// Worker: waits (predicate wait on HostTh_condition_cond) until a request is pending and not
// yet taken, copies it into out (at most capacity-1 bytes, terminated) and returns its
// length. The request stays pending until releaseRequest().
std::size_t takeRequest(char* out, std::size_t capacity);

// Worker: the request taken last has been started (or will not run); a new one may come.
void releaseRequest();
