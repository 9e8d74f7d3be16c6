// Keyed integrity checks over two-key triple DES: CMAC (NIST SP 800-38B, 64-bit block) and the
// derivation of a key pair of its own from a key pair the program holds.
#pragma once

#include <cstddef>

#include "crypto/KeySizes.h"

namespace TdesCmac {

constexpr std::size_t kMacBytes = 8;  // one block: the whole CMAC, not cut

// Two 8-byte DES keys: enciphering is E(key1), D(key2), E(key1).
struct KeyPair {
    unsigned char key1[KeySizes::kDesKeyBytes];
    unsigned char key2[KeySizes::kDesKeyBytes];
};

// The pair whose halves are the triple-DES ECB encipherment under master of label1 and of
// label2 (8 bytes each): a key that is never master itself and tells nothing of it.
KeyPair derive(const KeyPair& master, const unsigned char* label1, const unsigned char* label2);

// The CMAC of the n bytes at data under key into mac (kMacBytes); n may be 0.
void compute(const KeyPair& key, const unsigned char* data, std::size_t n, unsigned char* mac);

}  // namespace TdesCmac
