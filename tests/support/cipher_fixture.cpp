// Cipher helpers shared by the tests: working keys in their ENC_KEY form and hex conversions.
#include "support/cipher_fixture.h"

#include <stdexcept>

#include "crypto/KeyMaterial.h"
#include "crypto/TnxDES2.h"

namespace testsupport {

// Sets both master keys before enciphering, in ECB without padding, so 16 clear bytes give exactly
// 16 cryptogram bytes and so 32 hex digits; any other length is refused up front.
std::string wrapWorkingKey(const std::string& clear16) {
    if (clear16.size() != 16) throw std::invalid_argument("a working key has 16 bytes");
    TnxDESImpl<0> engine;
    engine.TnxSetKey1(reinterpret_cast<const unsigned char*>(KeyMaterial::SKEY1));
    engine.TnxSetKey2(reinterpret_cast<const unsigned char*>(KeyMaterial::SKEY2));
    engine.TnxSetCBC(false);
    engine.TnxSetPadding(false);
    if (!engine.TnxDoDES(reinterpret_cast<const unsigned char*>(clear16.data()), 16, true)) {
        throw std::runtime_error("working key not enciphered");
    }
    return hexOf(engine.TnxGetCryptogram(), engine.TnxGetCryptogramSize());
}

std::string hexOf(const unsigned char* bytes, std::size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        // High nibble first, then low: byte 0xA7 gives "a7".
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xf];
    }
    return out;
}

std::string hexOf(const std::string& bytes) {
    return hexOf(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string bytesOf(const std::string& hex) {
    // An odd length is refused before the loop, so each substr below always takes two digits.
    if (hex.size() % 2 != 0) throw std::invalid_argument("odd hexadecimal length");
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        // Each digit pair is read in base 16, e.g. "7F" becomes the byte 127.
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

}  // namespace testsupport
