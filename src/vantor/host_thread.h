// vantor's worker thread: waits for each request the listener hands over and runs the
// operation its code names, one at a time, leaving the outcome in the shared state.
#pragma once

#include <pthread.h>

#include <cstddef>

#include "ThreadingThread.h"
#include "fz_libthread.h"

// The worker's wake-up: the submit handlers signal it (through handOffRequest) once per
// accepted request; the worker waits on it with a predicate (see HandOff.h).
extern pthread_mutex_t HostTh_condition_mutex;
extern pthread_cond_t HostTh_condition_cond;

class HostThread : public PACC::Threading::Thread {
  public:
    // Builds the thread part only; run() starts it.
    HostThread();
    // Waits until the thread body has ended: for a started worker, the life of the process.
    ~HostThread() override;

    // A branch of the dispatch: runs one operation on the request text.
    using Branch = void (HostThread::*)(const char* request);
    struct Ramo {
        const char* code;  // two characters, or the three of CHI, TOT and SCE
        Branch run;        // null: the operation has no branch yet and nothing runs
    };
    // The entry whose code matches the first two characters of code (three for CHI, TOT
    // and SCE); null when there is none.
    static const Ramo* findBranch(const char* code);

  protected:
    void main() override;  // never returns

    // One round of the loop: log the heap counter, wait for a request, take it and run its
    // branch. An exception from a branch is logged; an operation it left at 102 or 103 ends
    // at 104 with the error code "010".
    void serveOne();

  private:
    void dispatch(const char* code);

    char mRequest[MSG_IN_SIZE];
};
