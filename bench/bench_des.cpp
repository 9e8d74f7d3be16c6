// Throughput of single DES (block functions) and two-key triple DES (message engine) in ECB,
// beside OpenSSL's EVP on the same inputs. Each message sets up its key as the programs do:
// a deskey, or a new engine; OpenSSL re-initialises one context with the key.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <string>
#include <vector>

#include "crypto/DesBlock.h"
#include "crypto/TnxDES2.h"

namespace {

// Sixteen key bytes: the single DES rows and OpenSSL's DES-ECB use the first eight, while the
// triple DES rows use both halves as two keys.
const unsigned char kKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};

// The bytes follow a fixed pattern, so every run and both implementations encrypt the same input;
// for example, i = 9 gives 9 * 31 + 7 = 286, which is stored as 30.
std::vector<unsigned char> message(std::size_t n) {
    std::vector<unsigned char> m(n);
    for (std::size_t i = 0; i < n; ++i) m[i] = static_cast<unsigned char>(i * 31 + 7);
    return m;
}

void ourDes(benchmark::State& state) {
    const auto in = message(static_cast<std::size_t>(state.range(0)));
    std::vector<unsigned char> out(in.size());
    for (auto _ : state) {
        // The key is set up inside the loop, so each timed message includes its key schedule.
        deskey(kKey, 0);
        // Each call encrypts one 8-byte block, which is why every registered size is a multiple of
        // 8.
        for (std::size_t i = 0; i < in.size(); i += 8) des(&in[i], &out[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void ourTripleDes(benchmark::State& state) {
    const auto in = message(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // A new engine is built for each message, so its construction and key setup are part of
        // the timing.
        TnxDESImpl<0> engine;
        engine.TnxSetKey1(kKey);
        engine.TnxSetKey2(kKey + 8);
        engine.TnxSetCBC(false);
        engine.TnxSetPadding(false);
        engine.TnxDoDES(in.data(), in.size(), true);
        benchmark::DoNotOptimize(engine.TnxGetCryptogram());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void openssl(benchmark::State& state, const char* name) {
    // OpenSSL 3 keeps DES in its legacy provider, and loading any provider by hand stops the
    // default provider from loading on its own, so both are loaded here.
    OSSL_PROVIDER* defaultProvider = OSSL_PROVIDER_load(nullptr, "default");
    OSSL_PROVIDER* legacyProvider = OSSL_PROVIDER_load(nullptr, "legacy");
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
    if (cipher == nullptr) {
        state.SkipWithError("cipher not available in OpenSSL");
        return;
    }
    const auto in = message(static_cast<std::size_t>(state.range(0)));
    // The 16 spare bytes give EVP_EncryptUpdate and EVP_EncryptFinal_ex room beyond the input.
    std::vector<unsigned char> out(in.size() + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int n1 = 0;
        int n2 = 0;
        // The context is re-initialised with the key for every message, matching the key setup of
        // the two rows above.
        EVP_EncryptInit_ex(ctx, cipher, nullptr, kKey, nullptr);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_EncryptUpdate(ctx, out.data(), &n1, in.data(), static_cast<int>(in.size()));
        EVP_EncryptFinal_ex(ctx, out.data() + n1, &n2);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    if (legacyProvider != nullptr) OSSL_PROVIDER_unload(legacyProvider);
    if (defaultProvider != nullptr) OSSL_PROVIDER_unload(defaultProvider);
}

void opensslDes(benchmark::State& state) {
    openssl(state, "DES-ECB");
}
void opensslTripleDes(benchmark::State& state) {
    openssl(state, "DES-EDE-ECB");
}

}  // namespace

// The sizes run from one 8-byte block to 512 blocks.
BENCHMARK(ourDes)->Arg(8)->Arg(512)->Arg(4096);
BENCHMARK(opensslDes)->Arg(8)->Arg(512)->Arg(4096);
BENCHMARK(ourTripleDes)->Arg(8)->Arg(512)->Arg(4096);
BENCHMARK(opensslTripleDes)->Arg(8)->Arg(512)->Arg(4096);
