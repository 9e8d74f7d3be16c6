// kelsid's PIN pad worker: the one thread that will talk to the payment terminal. It takes each
// request the listener hands over, one at a time.
#pragma once

#include "pacc/ThreadingThread.h"

class PinpadThread : public PACC::Threading::Thread {
  public:
    // Waits until the thread body has ended: for a started worker, the life of the process.
    ~PinpadThread() override;

  protected:
    // Takes each handed-over request and releases it at once; the terminal exchange is not
    // run yet. An exception of one round is logged and the worker goes on.
    void main() override;
};
