// Built-in keys of the programs, defined once for the servers, the tests and the simulators.
#pragma once

#include "crypto/KeySizes.h"

namespace KeyMaterial {

// Master pair that unwraps ENC_KEY / ENC_KEY_GIFT (two-key triple DES, ECB, no padding).
// The characters themselves are the key bytes.
extern const char SKEY1[KeySizes::kDesKeyBytes + 1];
extern const char SKEY2[KeySizes::kDesKeyBytes + 1];

// Key pair of the enciphered log lines (triple DES CBC), used as raw bytes.
extern const char LOG_KEY1[KeySizes::kDesKeyBytes + 1];
extern const char LOG_KEY2[KeySizes::kDesKeyBytes + 1];

// Built-in single-DES key of vantor (16 hexadecimal digits): unwraps the working keys
// when the utility INI selects single DES.
extern const char VANTOR_DES_KEY_HEX[KeySizes::kDesKeyDigits + 1];

// SSA link constant, XORed character by character with the first 8 characters of the
// terminal identifier to make the per-frame single-DES key.
extern const char SSA_LINK_CONSTANT[KeySizes::kDesKeyBytes + 1];

// Single-DES key (16 hexadecimal digits) that deciphers the answers to BMP uploads.
extern const char BMP_ANSWER_KEY_HEX[KeySizes::kDesKeyDigits + 1];

}  // namespace KeyMaterial
