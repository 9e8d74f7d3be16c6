// Fatal check for programming errors of the thread and socket layer.
#pragma once

namespace PACC {

// Writes the assertion block (file, line and text) to the error stream and ends the
// process with exit status 255, without running exit handlers while other threads run.
[[noreturn]] void assertFailed(const char* file, int line, const char* text);

}  // namespace PACC

#define PACC_ASSERT_FAILED(text) ::PACC::assertFailed(__FILE__, __LINE__, text)
