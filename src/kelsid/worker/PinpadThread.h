// kelsid's PIN pad worker thread: the one thread that talks to the payment terminal. It runs
// the handed-over operations one at a time for the life of the process, beside the thread that
// delivers their notifications to the SSA host.
#pragma once

#include <memory>

#include "pacc/ThreadingThread.h"

class NotificationSender;

class PinpadThread : public PACC::Threading::Thread {
  public:
    PinpadThread();
    // Waits until the thread body has ended: for a started worker, the life of the process.
    ~PinpadThread() override;

  protected:
    // Creates the worker and runs one operation after another; an exception outside an
    // operation is logged and the worker goes on.
    void main() override;

  private:
    void startSender();

    // The notification sender the worker hands its records to (its own thread).
    std::unique_ptr<NotificationSender> sender_;
};
