// Single-DES cipher of SSA frame bodies, shared by the notification client and the terminal
// driver's own link: the message key of a terminal identifier, and the enciphering and
// deciphering of the bytes behind a clear header whose length the caller gives.
#pragma once

#include <cstddef>

#include "crypto/KeySizes.h"

namespace SsaCipher {

constexpr std::size_t KEY_TEXT_SIZE = KeySizes::kDesKeyDigits + 1;  // 16 digits and a NUL
constexpr std::size_t IDENTIFIER_LENGTH = 16;                       // terminal identifier
constexpr int CHECK_DIGITS = 2;  // the check digits that end an answer

// True when terminalId is not null and holds at least IDENTIFIER_LENGTH characters.
bool identifierUsable(const char* terminalId);

// The message key of a terminal identifier (at least 8 characters): its first 8 characters
// combined by exclusive-or with the SSA link constant, as 16 lower-case digits and a NUL.
void messageKey(const char* terminalId, char (&key)[KEY_TEXT_SIZE]);

// Copies the head bytes of the len-byte frame plain into out and places behind them the
// single-DES cipher (ECB, last block filled with zero bytes) of its body, the bytes from head
// up to len or to the first zero byte. *outLen = head + the cipher's length. 0, *outLen and out
// untouched, when the body is empty, longer than the message cipher takes, or head + cipher
// does not fit capacity bytes; else 1.
int encipher(const unsigned char* plain, int len, int head, const char* hexKey, unsigned char* out,
             std::size_t capacity, int* outLen);

// Writes the head bytes of the len-byte answer, then the clear text of its body (the bytes
// from head up to its two check digits, deciphered and ended at the first zero byte) and a NUL
// into out. 0, out untouched, when the answer is shorter than head + CHECK_DIGITS, the body is
// not deciphered (a key that is no 16-digit key, a body of 1 to 7 bytes or beyond the message
// cipher's limit), or the result does not fit capacity bytes; else 1.
int decipher(const unsigned char* answer, int len, int head, const char* hexKey, unsigned char* out,
             std::size_t capacity);

}  // namespace SsaCipher
