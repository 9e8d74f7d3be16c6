// CMAC and key derivation over two-key triple DES, on the one DES core.
#include "crypto/TdesCmac.h"

#include <cstring>

#include "crypto/DesCore.h"

namespace TdesCmac {

namespace {

constexpr std::size_t BLOCK = DesCore::kBlockBytes;
// The constant of the subkey doubling for a 64-bit block.
constexpr unsigned char RB_64 = 0x1B;
constexpr unsigned char PAD_FIRST = 0x80;
constexpr unsigned char HIGH_BIT = 0x80;

// The schedules of one key pair, enciphering direction.
struct Schedules {
    DesCore::Schedule first;   // key1, enciphering
    DesCore::Schedule second;  // key2, deciphering
};

Schedules schedulesOf(const KeyPair& key) {
    Schedules s;
    DesCore::makeSchedule(key.key1, false, s.first);
    DesCore::makeSchedule(key.key2, true, s.second);
    return s;
}

void encipherBlock(const Schedules& s, const unsigned char* in, unsigned char* out) {
    DesCore::cryptBlock(s.first.w, in, out);
    DesCore::cryptBlock(s.second.w, out, out);
    DesCore::cryptBlock(s.first.w, out, out);
}

// block shifted left by one bit, RB_64 folded in when its top bit was set.
void doubleBlock(const unsigned char* in, unsigned char* out) {
    const bool carry = (in[0] & HIGH_BIT) != 0;
    for (std::size_t i = 0; i < BLOCK; ++i) {
        const unsigned char next = i + 1 < BLOCK ? in[i + 1] : 0;
        out[i] = static_cast<unsigned char>((in[i] << 1) | (next >> 7));
    }
    if (carry) out[BLOCK - 1] ^= RB_64;
}

}  // namespace

KeyPair derive(const KeyPair& master, const unsigned char* label1, const unsigned char* label2) {
    const Schedules s = schedulesOf(master);
    KeyPair derived;
    encipherBlock(s, label1, derived.key1);
    encipherBlock(s, label2, derived.key2);
    return derived;
}

void compute(const KeyPair& key, const unsigned char* data, std::size_t n, unsigned char* mac) {
    const Schedules s = schedulesOf(key);
    unsigned char subkey1[BLOCK] = {0};
    unsigned char subkey2[BLOCK] = {0};
    unsigned char state[BLOCK] = {0};
    encipherBlock(s, state, subkey1);
    doubleBlock(subkey1, subkey1);
    doubleBlock(subkey1, subkey2);

    // Every block but the last goes through the chain as it is.
    const std::size_t blocks = n == 0 ? 1 : (n + BLOCK - 1) / BLOCK;
    for (std::size_t b = 0; b + 1 < blocks; ++b) {
        for (std::size_t i = 0; i < BLOCK; ++i) state[i] ^= data[b * BLOCK + i];
        encipherBlock(s, state, state);
    }
    // The last block: whole, masked with the first subkey; short, padded and masked with the
    // second.
    const std::size_t done = (blocks - 1) * BLOCK;
    const std::size_t rest = n - done;
    unsigned char last[BLOCK] = {0};
    if (rest > 0) std::memcpy(last, data + done, rest);
    const unsigned char* mask = subkey1;
    if (rest < BLOCK) {
        last[rest] = PAD_FIRST;
        mask = subkey2;
    }
    for (std::size_t i = 0; i < BLOCK; ++i) state[i] ^= last[i] ^ mask[i];
    encipherBlock(s, state, mac);
}

}  // namespace TdesCmac
