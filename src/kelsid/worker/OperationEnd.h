// The closing steps of a terminal exchange: the outcome the end rule decided, then the
// notification record to the SSA host (a Gemalto exchange leaves none), the card company data
// for the cash register, the resend of stored notifications and the upload of stored BMP
// records after a closing. The outcome is recorded before the slow steps, so the cash register
// never waits for the SSA host to read it.
#pragma once

#include "kelsid/driver/EndRule.h"

class Port232;
struct PinpadStorage;

namespace OperationEnd {

// Longest notification record that is not sent.
constexpr unsigned RECORD_NOT_SENT_MAX = 37;

// Sends the notification record of storage to the SSA host when it is longer than
// RECORD_NOT_SENT_MAX characters (the link stores it for a later resend when the host cannot be
// reached), the company code the host returns into the SSA result; then empties the record. A
// failure of the link is logged and changes nothing else.
void notify(Port232& driver, PinpadStorage& storage);

// The quick steps of decision (the bank rule's line, the bank flag) and the outcome to record
// (not set: the state stays).
EndRule::Outcome apply(const EndRule::Decision& decision);

// The steps of decision that follow the recorded outcome: the notification, the card company
// data (the SSA host's code, else the card ranges') and the resend after a closing. None of
// them changes the outcome; a failure of one is logged.
void followUp(const EndRule::Decision& decision, Port232& driver, PinpadStorage& storage);

}  // namespace OperationEnd
