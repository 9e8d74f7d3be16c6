// Clear log bodies: the text of a line written without enciphering, made safe to read back.
#pragma once

#include <string>

namespace Log {

// Appends text to out with every byte below 0x20, the byte 0x7F and the backslash written as
// "\xHH" (backslash, 'x', two lower-case hexadecimal digits): a clear body never holds a line
// feed or carriage return that would start a line of its own, and every backslash in it starts
// such an escape, so a text can never pass for an escape it does not hold. Other bytes (those
// from 0x80 on included) are copied unchanged.
void appendClearBody(const std::string& text, std::string& out);

}  // namespace Log
