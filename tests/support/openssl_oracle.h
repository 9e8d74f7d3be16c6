// OpenSSL as the independent oracle of the cipher tests: whole ECB/CBC operations in single and
// two-key triple DES, their CMAC, and the decipherer of enciphered log bodies. Header only, so that
// the shared test support does not link OpenSSL: a test that includes it links OpenSSL::Crypto.
#pragma once

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/provider.h>

#include <string>

#include "crypto/KeyMaterial.h"
#include "support/cipher_fixture.h"

namespace testsupport {
namespace oracle {

// OpenSSL 3 keeps single DES in its legacy provider; loading one provider explicitly means the
// default one must be loaded too. Loaded once, unloaded at exit; false without the legacy one.
inline bool loadProviders() {
    struct Providers {
        OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
        ~Providers() {
            if (legacy != nullptr) OSSL_PROVIDER_unload(legacy);
            if (standard != nullptr) OSSL_PROVIDER_unload(standard);
        }
    };
    static const Providers providers;
    return providers.legacy != nullptr && providers.standard != nullptr;
}

// One whole operation (iv empty for ECB); false when OpenSSL refuses it, e.g. a bad padding.
inline bool run(const EVP_CIPHER* cipher, bool encrypt, const std::string& key,
                const std::string& iv, bool padding, const std::string& in, std::string& out) {
    loadProviders();
    auto bytes = [](const std::string& s) {
        return reinterpret_cast<const unsigned char*>(s.data());
    };
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    out.assign(in.size() + 16, '\0');
    int n1 = 0;
    int n2 = 0;
    auto* o = reinterpret_cast<unsigned char*>(&out[0]);
    const bool ok = ctx != nullptr &&
                    EVP_CipherInit_ex(ctx, cipher, nullptr, bytes(key),
                                      iv.empty() ? nullptr : bytes(iv), encrypt ? 1 : 0) == 1 &&
                    EVP_CIPHER_CTX_set_padding(ctx, padding ? 1 : 0) == 1 &&
                    EVP_CipherUpdate(ctx, o, &n1, bytes(in), static_cast<int>(in.size())) == 1 &&
                    EVP_CipherFinal_ex(ctx, o + n1, &n2) == 1;
    EVP_CIPHER_CTX_free(ctx);
    out.resize(ok ? static_cast<std::size_t>(n1 + n2) : 0);
    return ok;
}

// Deciphers an enciphered log body with the log key pair: lower-case hexadecimal, first block
// the chaining value, then two-key triple DES CBC with count padding. False when the body is
// not a well-formed cryptogram.
inline bool decipherLogBody(const std::string& hex, std::string& clear) {
    if (hex.size() % 16 != 0 || hex.size() < 32 ||
        hex.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return false;
    }
    const std::string cryptogram = bytesOf(hex);
    const std::string key =
        std::string(KeyMaterial::LOG_KEY1, 8) + std::string(KeyMaterial::LOG_KEY2, 8);
    return run(EVP_des_ede_cbc(), false, key, cryptogram.substr(0, 8), true, cryptogram.substr(8),
               clear);
}

// The CMAC of data under the two-key triple-DES key (16 bytes); empty when OpenSSL refuses it.
inline std::string tdesCmac(const std::string& key, const std::string& data) {
    loadProviders();
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
    EVP_MAC_CTX* ctx = mac != nullptr ? EVP_MAC_CTX_new(mac) : nullptr;
    char cipherName[] = "DES-EDE-CBC";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, cipherName, 0),
        OSSL_PARAM_construct_end()};
    unsigned char out[16] = {0};
    std::size_t n = 0;
    const bool ok = ctx != nullptr &&
                    EVP_MAC_init(ctx, reinterpret_cast<const unsigned char*>(key.data()),
                                 key.size(), params) == 1 &&
                    EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(data.data()),
                                   data.size()) == 1 &&
                    EVP_MAC_final(ctx, out, &n, sizeof out) == 1;
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    return ok ? std::string(reinterpret_cast<const char*>(out), n) : std::string();
}

}  // namespace oracle
}  // namespace testsupport
