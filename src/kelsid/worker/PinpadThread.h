// kelsid's PIN pad worker thread: the one thread that talks to the payment terminal. It runs
// the handed-over operations one at a time for the life of the process.
#pragma once

#include "pacc/ThreadingThread.h"

class PinpadThread : public PACC::Threading::Thread {
  public:
    // Waits until the thread body has ended: for a started worker, the life of the process.
    ~PinpadThread() override;

  protected:
    // Creates the worker and runs one operation after another; an exception outside an
    // operation is logged and the worker goes on.
    void main() override;
};
