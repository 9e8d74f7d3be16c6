// The log-body decipherer of the log tests, under the name they use; the work is done by the
// shared OpenSSL oracle (a test that includes this links OpenSSL::Crypto).
#pragma once

#include <string>

#include "support/openssl_oracle.h"

namespace logtest {

// Deciphers a body with the log key pair; false when it is not a well-formed cryptogram.
inline bool decipherLogBody(const std::string& hex, std::string& clear) {
    return testsupport::oracle::decipherLogBody(hex, clear);
}

}  // namespace logtest
