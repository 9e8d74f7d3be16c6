// What the tests of vantor's PIN pad layer run under: a payment INI of their own with keys
// replaced or added, and a HOST logger that keeps the lines.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "support/recording_logger.h"

namespace postest {

using Keys = std::map<std::string, std::string>;

// The payment INI lines: Ethernet terminal of type INGENICO at 127.0.0.1, short time-outs,
// notifications on; extra replaces or adds keys (an empty value removes the key).
std::string paymentIni(const Keys& extra = {});

// Writes the payment INI into the test's working directory and reads it (asserting success).
void usePaymentIni(const Keys& extra = {});

// Installs a recording HOST logger and returns it.
std::shared_ptr<testsupport::RecordingLogger> recordHostLog();

// The bytes of text as a std::string (text may hold 0x00 bytes: give its length).
inline std::string bytes(const char* text, std::size_t length) {
    return std::string(text, length);
}

}  // namespace postest
