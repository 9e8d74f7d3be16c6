// kelsid's PIN pad worker, one operation at a time: it takes each hand-off of the request
// handlers, opens the terminal link the operation needs, runs the operation through the
// terminal driver and records the outcome the cash register then reads. Only its thread talks
// to the terminal.
#pragma once

#include <memory>

#include "kelsid/driver/EndRule.h"

class Port232;
struct PinpadStorage;
namespace Front {
class TakenRequest;
}  // namespace Front

class PinpadWorker {
  public:
    // Creates the terminal driver, publishes SerialPortValue and VERSSION_SSA and logs the
    // start.
    PinpadWorker();
    virtual ~PinpadWorker();
    PinpadWorker(const PinpadWorker&) = delete;
    PinpadWorker& operator=(const PinpadWorker&) = delete;

    // Waits until a request is handed over, runs its operation and records the outcome, then
    // runs what follows it (the notification to the SSA host, the card company data, the
    // resend after a closing) and only then releases the hand-off: the cash register reads the
    // final state at once, and no request starts while the worker still talks to the SSA host.
    // An exception inside the operation ends it in 104 (payment, reversal) or 110 with "009".
    void runOne();

    Port232& driver() { return *driver_; }

  protected:
    // The operation op from the start lines to its outcome (not set: the driver recorded it).
    // Virtual for the tests that make an operation fail.
    virtual EndRule::Outcome runOperation(int op);

  private:
    void prepare();
    EndRule::Outcome runOnTerminal(int op, int terminalType);
    EndRule::Outcome runCastles(int op, int terminalType);
    void openLink(int op, int terminalType);
    EndRule::Outcome reprint();
    EndRule::Outcome endOfExchange(int op, const EndRule::Outcome& own);
    EndRule::Outcome notAvailable(int op, int terminalType);
    EndRule::Outcome runMerchant(int op);
    void runDtp();
    void takeDtpTicket();
    void finish(const EndRule::Outcome& outcome);
    void runFollowUp(int op);

    std::unique_ptr<Port232> driver_;
    std::unique_ptr<PinpadStorage> storage_;
    // The steps that follow the recorded outcome of the running operation (none set: nothing).
    EndRule::Decision followUp_;
};
