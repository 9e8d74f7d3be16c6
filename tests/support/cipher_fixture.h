// Cipher helpers shared by the tests: working keys in their ENC_KEY form and hex conversions.
#pragma once

#include <string>

namespace testsupport {

// ENC_KEY form of a clear 16-byte working key: lower-case hexadecimal of its two-key triple-DES
// ECB encryption under the master pair SKEY1/SKEY2, no padding (32 digits).
std::string wrapWorkingKey(const std::string& clear16);

// Lower-case hexadecimal of bytes.
std::string hexOf(const std::string& bytes);
std::string hexOf(const unsigned char* bytes, std::size_t n);

// Bytes of a hexadecimal text (either case; the text must be valid).
std::string bytesOf(const std::string& hex);

}  // namespace testsupport
