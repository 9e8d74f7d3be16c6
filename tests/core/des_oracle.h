// Independent DES and two-key triple-DES ECB (OpenSSL) as the oracle of the message-cipher
// tests, with hexadecimal helpers. Single DES needs OpenSSL's legacy provider.
#pragma once

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <stdexcept>
#include <string>

namespace desoracle {

// The legacy and default providers, loaded once and unloaded at exit.
class Providers {
  public:
    Providers()
        : legacy_(OSSL_PROVIDER_load(nullptr, "legacy")),
          default_(OSSL_PROVIDER_load(nullptr, "default")) {}
    ~Providers() {
        if (legacy_ != nullptr) OSSL_PROVIDER_unload(legacy_);
        if (default_ != nullptr) OSSL_PROVIDER_unload(default_);
    }
    bool loaded() const { return legacy_ != nullptr && default_ != nullptr; }

  private:
    OSSL_PROVIDER* legacy_;
    OSSL_PROVIDER* default_;
};

inline void loadProviders() {
    static const Providers providers;
    if (!providers.loaded()) throw std::runtime_error("OpenSSL legacy provider not available");
}

inline std::string ecb(const EVP_CIPHER* cipher, const std::string& key, const std::string& data,
                       bool encrypt, bool padding) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::string out(data.size() + 16, '\0');
    int len = 0, tail = 0;
    auto* o = reinterpret_cast<unsigned char*>(&out[0]);
    bool ok =
        EVP_CipherInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                          nullptr, encrypt ? 1 : 0) == 1 &&
        EVP_CIPHER_CTX_set_padding(ctx, padding ? 1 : 0) == 1 &&
        EVP_CipherUpdate(ctx, o, &len, reinterpret_cast<const unsigned char*>(data.data()),
                         static_cast<int>(data.size())) == 1 &&
        EVP_CipherFinal_ex(ctx, o + len, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) throw std::runtime_error("OpenSSL cipher failed");
    out.resize(static_cast<size_t>(len + tail));
    return out;
}

// Single DES, ECB, no padding (data a whole number of blocks); key 8 bytes.
inline std::string desEncrypt(const std::string& key, const std::string& data) {
    loadProviders();
    return ecb(EVP_des_ecb(), key, data, true, false);
}

// Two-key triple DES (EDE), ECB, count padding when asked; key 16 bytes (key1 then key2).
inline std::string tdesEncrypt(const std::string& key, const std::string& data, bool padding) {
    return ecb(EVP_des_ede_ecb(), key, data, true, padding);
}
inline std::string tdesDecrypt(const std::string& key, const std::string& data, bool padding) {
    return ecb(EVP_des_ede_ecb(), key, data, false, padding);
}

inline std::string hex(const std::string& bytes, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0x0f];
    }
    return out;
}

inline std::string bytes(const std::string& hexText) {
    std::string out;
    for (size_t i = 0; i + 1 < hexText.size(); i += 2) {
        out += static_cast<char>(std::stoi(hexText.substr(i, 2), nullptr, 16));
    }
    return out;
}

}  // namespace desoracle
