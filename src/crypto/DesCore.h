// The one DES core (FIPS 46-3): key schedule, combined S-box/permutation tables and the block
// rounds that both the message engine and the block functions run on.
#pragma once

#include <cstdint>

namespace DesCore {

constexpr int kBlockBytes = 8;
constexpr int kRounds = 16;
constexpr int kRoundKeyBytes = 6;
// Two words per round: the round key spread over the byte lanes the rounds look up.
constexpr int kScheduleWords = 2 * kRounds;

// A key schedule in the form the rounds read.
struct Schedule {
    std::uint32_t w[kScheduleWords];
};

// The 16 round keys of 48 bits of an 8-byte key, the most significant bit first; bit 47 of
// each value is bit 1 of the standard's round key.
void roundKeys(const unsigned char* key, std::uint64_t out[kRounds]);

// Spreads 48-bit round keys over the schedule words; decrypt puts them in reverse order.
void cookRoundKeys(const std::uint64_t roundKey[kRounds], bool decrypt, std::uint32_t* out);

// roundKeys then cookRoundKeys.
void makeSchedule(const unsigned char* key, bool decrypt, Schedule& out);

// Initial permutation of a block loaded as two big-endian words, leaving both halves in the
// rotated form the rounds work on.
void initialPermutation(std::uint32_t& left, std::uint32_t& right);

// Inverse of initialPermutation, applied to the halves the rounds leave (already swapped).
void finalPermutation(std::uint32_t& left, std::uint32_t& right);

// Combined S-box and permutation tables: entry [s][v] is the output of S-box s + 1 for the
// 6-bit input v, sent through the permutation P, in rotated form.
struct SPTables {
    std::uint32_t v[8][64];
};
extern const SPTables kSPTables;

// The 16 rounds plus the final swap of the halves, on halves in rotated form. Chained passes
// (triple DES) call this again on the result without leaving the rotated form.
template <class Word>
inline void rounds(std::uint32_t& left, std::uint32_t& right, const Word* ks) {
    const auto& kSP = kSPTables.v;
    std::uint32_t l = left;
    std::uint32_t r = right;
    for (int i = 0; i < kRounds; i += 2) {
        std::uint32_t t = ((r >> 4) | (r << 28)) ^ static_cast<std::uint32_t>(ks[0]);
        std::uint32_t f = kSP[6][t & 0x3f] ^ kSP[4][(t >> 8) & 0x3f] ^ kSP[2][(t >> 16) & 0x3f] ^
                          kSP[0][(t >> 24) & 0x3f];
        t = r ^ static_cast<std::uint32_t>(ks[1]);
        l ^= f ^ kSP[7][t & 0x3f] ^ kSP[5][(t >> 8) & 0x3f] ^ kSP[3][(t >> 16) & 0x3f] ^
             kSP[1][(t >> 24) & 0x3f];

        t = ((l >> 4) | (l << 28)) ^ static_cast<std::uint32_t>(ks[2]);
        f = kSP[6][t & 0x3f] ^ kSP[4][(t >> 8) & 0x3f] ^ kSP[2][(t >> 16) & 0x3f] ^
            kSP[0][(t >> 24) & 0x3f];
        t = l ^ static_cast<std::uint32_t>(ks[3]);
        r ^= f ^ kSP[7][t & 0x3f] ^ kSP[5][(t >> 8) & 0x3f] ^ kSP[3][(t >> 16) & 0x3f] ^
             kSP[1][(t >> 24) & 0x3f];
        ks += 4;
    }
    left = r;
    right = l;
}

inline std::uint32_t loadBE(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

inline void storeBE(std::uint32_t v, unsigned char* p) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// One block through single DES with a prepared schedule (in and out may be the same).
template <class Word>
inline void cryptBlock(const Word* ks, const unsigned char* in, unsigned char* out) {
    std::uint32_t l = loadBE(in);
    std::uint32_t r = loadBE(in + 4);
    initialPermutation(l, r);
    rounds(l, r, ks);
    finalPermutation(l, r);
    storeBE(l, out);
    storeBE(r, out + 4);
}

}  // namespace DesCore
