// kelsid's PIN pad worker, one operation at a time: it takes each hand-off of the request
// handlers, opens the terminal link the operation needs, runs the operation through the
// terminal driver and records the outcome the cash register then reads. Only its thread talks
// to the terminal.
#pragma once

#include <functional>
#include <memory>

#include "kelsid/driver/EndRule.h"
#include "kelsid/front/RecordOwner.h"

class NotificationSender;
class Port232;
struct PinpadStorage;
namespace Front {
class TakenRequest;
}  // namespace Front

class PinpadWorker {
  public:
    // Creates the terminal driver, publishes SerialPortValue and VERSSION_SSA and logs the
    // start. The notification records go to sender, which outlives the worker.
    explicit PinpadWorker(NotificationSender& sender);
    virtual ~PinpadWorker();
    PinpadWorker(const PinpadWorker&) = delete;
    PinpadWorker& operator=(const PinpadWorker&) = delete;

    // Waits until a request is handed over, runs its operation, writes the card company data
    // the card ranges give and stores the notification record for the sender, then records the
    // outcome (the sender woken also for the stored rows after a closing) and releases the
    // hand-off. Nothing waits for the SSA host; a request queued meanwhile runs next.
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
    // A step around the recorded outcome (the card company data and the stored notification
    // before the final state, the follow-up after it); a failure is logged and changes nothing
    // else.
    void guarded(int op, const std::function<void()>& step);
    void logFailureAfterOutcome(int op, const char* what);

    std::unique_ptr<Port232> driver_;
    std::unique_ptr<PinpadStorage> storage_;
    NotificationSender& sender_;
    // The operation whose record the running operation writes, as the hand-off found it.
    RecordOwner::Owner owner_;
    // The steps that follow the recorded outcome of the running operation (none set: nothing).
    EndRule::Decision followUp_;
};
