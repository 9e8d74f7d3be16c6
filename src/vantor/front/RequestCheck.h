// The check of a cash-register request before its operation sends anything to a host or to the
// PIN pad: a till text that would land inside a field its receiver splits on, an amount that is
// negative where the operation allows none or that its field cannot carry.
#pragma once

#include <cstddef>

namespace RequestCheck {

// What is wrong with a request: the request field (from 1) and a short text for the log; field
// 0 when nothing is.
struct Verdict {
    int field = 0;
    const char* reason = nullptr;
    bool refused() const { return field != 0; }
};

// The request's first field that its operation (code: field 3 of the request, at most 4
// characters; a code without rules passes) cannot send as it is. request: the whole request
// text, each field read whole.
Verdict check(const char* code, const char* request);

// The last request field the checks of code read; 0 when code has none.
int lastField(const char* code);

}  // namespace RequestCheck
