// Check values of the cash-register protocol (XOR checksum) and of the host frames (byte sum
// modulo 65536, then modulo 97).
#pragma once

#include <string>

// out (3 bytes) = two upper-case hexadecimal digits of the XOR of the first len bytes of msg.
void CalcolaCK(const char* msg, int len, char* out);

// Check value 0..96 over exactly len bytes of data (terminators included, if any).
int CalcolaMac(int len, const char* data);

namespace Utility {
// Check value 0..96 over every byte of text; callers write it "%02d".
int CalcolaMac(const std::string& text);
}  // namespace Utility
