// The closing steps of a terminal exchange: the notification record to the SSA host (a Gemalto
// exchange leaves none), the card company data for the cash register, the resend of stored
// notifications and the upload of stored BMP records after a closing, and the outcome the end
// rule decided.
#pragma once

#include "kelsid/EndRule.h"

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

// Runs the steps of decision and returns the outcome to record (not set: the state stays).
EndRule::Outcome apply(const EndRule::Decision& decision, Port232& driver, PinpadStorage& storage);

}  // namespace OperationEnd
