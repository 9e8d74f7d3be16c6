// Sizes of the DES keys the system holds: a key's bytes, its hexadecimal text and those of a
// two-key triple-DES pair.
#pragma once

#include <cstddef>

namespace KeySizes {

constexpr std::size_t kDesKeyBytes = 8;                    // one DES key
constexpr std::size_t kDesKeyDigits = 2 * kDesKeyBytes;    // its hexadecimal text
constexpr std::size_t kKeyPairBytes = 2 * kDesKeyBytes;    // a two-key triple-DES pair
constexpr std::size_t kKeyPairDigits = 2 * kKeyPairBytes;  // its hexadecimal text

}  // namespace KeySizes
