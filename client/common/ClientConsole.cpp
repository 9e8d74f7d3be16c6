// The console of the client libraries: their texts on the till's standard output, which a till
// commonly keeps in files, so no card number is shown there in clear.
#include "client/common/ClientConsole.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/MaskedText.h"

namespace client {

void console(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = CardMask::maskedFormat(format, args);
    va_end(args);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace client
