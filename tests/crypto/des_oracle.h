// DES and two-key triple-DES ECB helpers of the message-cipher tests, under the names they use;
// the work is done by the shared OpenSSL oracle (a test that includes this links
// OpenSSL::Crypto).
#pragma once

#include <cctype>
#include <stdexcept>
#include <string>

#include "support/cipher_fixture.h"
#include "support/openssl_oracle.h"

namespace desoracle {

inline std::string ecbEncrypt(const EVP_CIPHER* cipher, const std::string& key,
                              const std::string& data, bool padding) {
    std::string out;
    if (!testsupport::oracle::run(cipher, true, key, "", padding, data, out)) {
        throw std::runtime_error("OpenSSL cipher failed");
    }
    return out;
}

// Single DES, ECB, no padding (data a whole number of blocks); key 8 bytes.
inline std::string desEncrypt(const std::string& key, const std::string& data) {
    if (!testsupport::oracle::loadProviders()) {
        throw std::runtime_error("OpenSSL legacy provider not available");
    }
    return ecbEncrypt(EVP_des_ecb(), key, data, false);
}

// Two-key triple DES (EDE), ECB, count padding when asked; key 16 bytes (key1 then key2).
inline std::string tdesEncrypt(const std::string& key, const std::string& data, bool padding) {
    return ecbEncrypt(EVP_des_ede_ecb(), key, data, padding);
}

// Hexadecimal of bytes in the case asked for.
inline std::string hex(const std::string& bytes, bool upper) {
    std::string out = testsupport::hexOf(bytes);
    if (upper) {
        for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace desoracle
