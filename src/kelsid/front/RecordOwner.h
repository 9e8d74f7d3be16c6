// Which operation the result store's record belongs to: each request that starts an operation
// or writes a record of its own takes the record over with a new sequence number, before it
// writes anything of it. A late writer (the company code the SSA host returns after the
// operation ended) writes only while the operation it writes for still owns the record.
#pragma once

#include <cstddef>
#include <functional>

#include "kelsid/front/PinpadHandOff.h"  // TICKET_SIZE

namespace RecordOwner {

// One operation: its sequence number and its ticket as it was when it took the record over.
struct Owner {
    unsigned long sequence = 0;
    char ticket[TICKET_SIZE] = {0};
};

// Listener: a new operation with ticket (null: none) owns the record from now on.
void takeOver(const char* ticket);

// The operation that owns the record now.
Owner current();

// Runs write while owner still owns the record, holding off any takeover until it returns;
// false, with nothing run, when another operation took the record over.
bool whileOwner(const Owner& owner, const std::function<void()>& write);

}  // namespace RecordOwner
