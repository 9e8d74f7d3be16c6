// Independent decipherer of enciphered log bodies (OpenSSL): lower-case hexadecimal, first
// block the chaining value, then two-key triple DES CBC with count padding.
#pragma once

#include <openssl/evp.h>

#include <string>
#include <vector>

#include "KeyMaterial.h"

namespace logtest {

inline bool fromHex(const std::string& hex, std::vector<unsigned char>& out) {
    if (hex.size() % 2) return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;  // enciphered bodies are lower case only
    };
    out.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return true;
}

// Deciphers a body with the log key pair; false when it is not a well-formed cryptogram.
inline bool decipherLogBody(const std::string& hex, std::string& clear) {
    std::vector<unsigned char> bytes;
    if (!fromHex(hex, bytes) || bytes.size() < 16 || bytes.size() % 8) return false;
    unsigned char key[24];
    for (int i = 0; i < 8; ++i) {
        key[i] = static_cast<unsigned char>(KeyMaterial::LOG_KEY1[i]);
        key[8 + i] = static_cast<unsigned char>(KeyMaterial::LOG_KEY2[i]);
        key[16 + i] = static_cast<unsigned char>(KeyMaterial::LOG_KEY1[i]);
    }
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::vector<unsigned char> plain(bytes.size());
    int len = 0, tail = 0;
    bool ok = EVP_DecryptInit_ex(ctx, EVP_des_ede3_cbc(), nullptr, key, bytes.data()) == 1 &&
              EVP_DecryptUpdate(ctx, plain.data(), &len, bytes.data() + 8,
                                static_cast<int>(bytes.size() - 8)) == 1 &&
              EVP_DecryptFinal_ex(ctx, plain.data() + len, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return false;
    clear.assign(reinterpret_cast<const char*>(plain.data()), static_cast<std::size_t>(len + tail));
    return true;
}

}  // namespace logtest
