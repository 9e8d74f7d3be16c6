// The one-value files of the working directory that remember the last terminal id and the
// last amount sent to the terminal; both servers write them, kelsid reads them.
#pragma once

#include <cstddef>

namespace TerminalFiles {

// Replaces the whole content of the file name in the working directory with value (no line
// end); the file is created with mode 0666 (less the umask) when missing. Failures are silent.
void save(const char* name, const char* value);

}  // namespace TerminalFiles
