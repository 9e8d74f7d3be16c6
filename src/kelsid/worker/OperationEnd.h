// The closing steps of a terminal exchange: the outcome the end rule decided, then, before that
// outcome becomes the final state, the card company data the cash register reads with it (the
// card ranges' code, the host's comes later) and the notification record stored and handed to
// the notification sender (a Gemalto exchange leaves none), so that a cash register that reads
// the final state can count on its record being kept; after the state, a closing's wake-up of
// the sender for the stored notifications and BMP records. Nothing here waits for the SSA host.
#pragma once

#include <cstddef>

#include "kelsid/driver/EndRule.h"
#include "kelsid/front/RecordOwner.h"

class Port232;
class NotificationSender;
struct PinpadStorage;

namespace OperationEnd {

// Longest notification record that is not sent.
constexpr unsigned RECORD_NOT_SENT_MAX = 37;

// Stores the notification record of storage (when longer than RECORD_NOT_SENT_MAX characters)
// through the SSA link's store and, when the link can send it, wakes sender to deliver it;
// codeFor (null: none): the operation the host's company code is for. A record longer than the
// link sends is set aside whole by the store: no code awaited, no wake-up. Then empties the
// record. A failure is logged and changes nothing else.
void notify(Port232& driver, PinpadStorage& storage, NotificationSender& sender,
            const RecordOwner::Owner* codeFor = nullptr);

// The quick steps of decision (the bank rule's line, the bank flag) and the outcome to record
// (not set: the state stays).
EndRule::Outcome apply(const EndRule::Decision& decision);

// The card company data of decision (the card ranges' code of the card, else what the parser
// left), written before the final state so that the cash register reads both together.
void cardData(const EndRule::Decision& decision);

// "<code>|<card>" into out (size bytes), cut to fit.
void cardDataText(const char* code, const char* card, char* out, std::size_t size);

// The notification of decision, stored for sender before the outcome is recorded (with the
// company code awaited for owner when the decision has card data). It never changes the
// outcome.
void store(const EndRule::Decision& decision, Port232& driver, PinpadStorage& storage,
           NotificationSender& sender, const RecordOwner::Owner& owner);

// The step of decision that follows the recorded outcome: after a closing, the sender woken
// for the stored rows and the BMP records.
void followUp(const EndRule::Decision& decision, NotificationSender& sender);

}  // namespace OperationEnd
