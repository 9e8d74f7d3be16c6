// vantor's hand-off of an accepted request from the listener to the worker thread: the core
// hand-off over sMSG_IN (msg_in_mutex) and the worker's wake-up (HostTh_condition_cond with
// HostTh_condition_mutex), and the state as the cash register is to see it meanwhile.
//
// Listener side (a submit handler):
//   1. refuse with "1008" when getStatoCassa() is CONN_HOST or TRAN_IN_CORSO (a request that
//      was handed over and not yet started reads as CONN_HOST);
//   2. answer "0";
//   3. handOffRequest(request, length).
// Worker side: gWorkerHandOff.take() waits for a request and copies it; the worker then sets
// the operation's first state (or nothing, for a code it does not run) and releases it. Until
// then the request still counts as pending.
#pragma once

#include <pthread.h>

#include <cstddef>

#include "front/RequestHandOff.h"

// The worker's wake-up: the submit handlers signal it (through handOffRequest) once per
// accepted request; the worker waits on it with a predicate (see below). The mutex also
// guards the hand-off's pending marks: the listener takes it to offer and to test them, the
// worker to wait, take and release.
extern pthread_mutex_t HostTh_condition_mutex;
extern pthread_cond_t HostTh_condition_cond;

// The one hand-off of the process: the listener offers, the worker takes and releases; its
// pending marks are guarded by HostTh_condition_mutex, the copy in sMSG_IN by msg_in_mutex.
extern Front::HandOff gWorkerHandOff;

// State as the cash register is to see it: CONN_HOST (102) while a request is pending,
// otherwise getSTATO().
int getStatoCassa();

// True while a request is handed over and the worker has not released it yet.
bool isRequestPending();

// Copies the first len bytes of request (cut to fit sMSG_IN, always terminated) into sMSG_IN
// and wakes the worker. False, with nothing copied or signalled, when a request is already
// pending.
bool handOffRequest(const char* request, std::size_t len);

// Worker: waits until a request is pending and not yet taken, copies it into out (at most
// capacity-1 bytes, terminated) and returns its length. The request stays pending until
// releaseRequest().
std::size_t takeRequest(char* out, std::size_t capacity);

// Worker: the request taken last has been started (or will not run); a new one may come.
void releaseRequest();
