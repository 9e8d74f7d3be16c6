// The console of the client libraries: their texts on the till's standard output, which a till
// commonly keeps in files, so no card number is shown there in clear.
#pragma once

namespace client {

// Prints the text that format and the arguments make on standard output and flushes it: the
// text formatted whole, every card number masked as in the log lines (base/MaskedText.h). A text
// that cannot be formatted or held is not printed.
void console(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace client
