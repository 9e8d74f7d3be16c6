// The one DES core (FIPS 46-3): the standard's tables, the key schedule, the combined
// S-box/permutation tables built from them at compile time, and the initial/final permutations.
#include "crypto/DesCore.h"

namespace DesCore {
namespace {

// The standard's tables, bit numbers counted from 1 as FIPS 46-3 prints them.
constexpr unsigned char kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// PC-2: chooses the 48 round-key bits out of the 56 C|D bits, numbered as in the standard.
constexpr unsigned char kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                    26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                    51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// Left rotation of both 28-bit halves before each round. The amounts add up to 28, so after round
// 16 C and D are back where they started.
constexpr unsigned char kShifts[kRounds] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// P, the permutation of the 32 bits the S-boxes output.
constexpr unsigned char kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                  2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// S-box s, row r, column c at [s][r * 16 + c].
// clang-format off
constexpr unsigned char kSBox[8][64] = {
    {14,  4, 13,  1,  2, 15, 11,  8,  3, 10,  6, 12,  5,  9,  0,  7,
      0, 15,  7,  4, 14,  2, 13,  1, 10,  6, 12, 11,  9,  5,  3,  8,
      4,  1, 14,  8, 13,  6,  2, 11, 15, 12,  9,  7,  3, 10,  5,  0,
     15, 12,  8,  2,  4,  9,  1,  7,  5, 11,  3, 14, 10,  0,  6, 13},
    {15,  1,  8, 14,  6, 11,  3,  4,  9,  7,  2, 13, 12,  0,  5, 10,
      3, 13,  4,  7, 15,  2,  8, 14, 12,  0,  1, 10,  6,  9, 11,  5,
      0, 14,  7, 11, 10,  4, 13,  1,  5,  8, 12,  6,  9,  3,  2, 15,
     13,  8, 10,  1,  3, 15,  4,  2, 11,  6,  7, 12,  0,  5, 14,  9},
    {10,  0,  9, 14,  6,  3, 15,  5,  1, 13, 12,  7, 11,  4,  2,  8,
     13,  7,  0,  9,  3,  4,  6, 10,  2,  8,  5, 14, 12, 11, 15,  1,
     13,  6,  4,  9,  8, 15,  3,  0, 11,  1,  2, 12,  5, 10, 14,  7,
      1, 10, 13,  0,  6,  9,  8,  7,  4, 15, 14,  3, 11,  5,  2, 12},
    { 7, 13, 14,  3,  0,  6,  9, 10,  1,  2,  8,  5, 11, 12,  4, 15,
     13,  8, 11,  5,  6, 15,  0,  3,  4,  7,  2, 12,  1, 10, 14,  9,
     10,  6,  9,  0, 12, 11,  7, 13, 15,  1,  3, 14,  5,  2,  8,  4,
      3, 15,  0,  6, 10,  1, 13,  8,  9,  4,  5, 11, 12,  7,  2, 14},
    { 2, 12,  4,  1,  7, 10, 11,  6,  8,  5,  3, 15, 13,  0, 14,  9,
     14, 11,  2, 12,  4,  7, 13,  1,  5,  0, 15, 10,  3,  9,  8,  6,
      4,  2,  1, 11, 10, 13,  7,  8, 15,  9, 12,  5,  6,  3,  0, 14,
     11,  8, 12,  7,  1, 14,  2, 13,  6, 15,  0,  9, 10,  4,  5,  3},
    {12,  1, 10, 15,  9,  2,  6,  8,  0, 13,  3,  4, 14,  7,  5, 11,
     10, 15,  4,  2,  7, 12,  9,  5,  6,  1, 13, 14,  0, 11,  3,  8,
      9, 14, 15,  5,  2,  8, 12,  3,  7,  0,  4, 10,  1, 13, 11,  6,
      4,  3,  2, 12,  9,  5, 15, 10, 11, 14,  1,  7,  6,  0,  8, 13},
    { 4, 11,  2, 14, 15,  0,  8, 13,  3, 12,  9,  7,  5, 10,  6,  1,
     13,  0, 11,  7,  4,  9,  1, 10, 14,  3,  5, 12,  2, 15,  8,  6,
      1,  4, 11, 13, 12,  3,  7, 14, 10, 15,  6,  8,  0,  5,  9,  2,
      6, 11, 13,  8,  1,  4, 10,  7,  9,  5,  0, 15, 14,  2,  3, 12},
    {13,  2,  8,  4,  6, 15, 11,  1, 10,  9,  3, 14,  5,  0, 12,  7,
      1, 15, 13,  8, 10,  3,  7,  4, 12,  5,  6, 11,  0, 14,  9,  2,
      7, 11,  4,  1,  9, 12, 14,  2,  0,  6, 10, 13, 15,  3,  5,  8,
      2,  1, 14,  7,  4, 10,  8, 13, 15, 12,  9,  0,  3,  5,  6, 11},
};
// clang-format on

// Output bit j (counted from 1, most significant first) takes input bit table[j].
constexpr std::uint64_t permute(std::uint64_t in, int inBits, const unsigned char* table,
                                int outBits) {
    std::uint64_t out = 0;
    for (int j = 0; j < outBits; ++j) {
        // Builds the output most significant bit first. Step j shifts out left and appends input
        // bit table[j], where bit 1 is the top bit of an inBits-wide value. With inBits 64, entry
        // 57 reads the bit 7 places above the lowest.
        out = (out << 1) | ((in >> (inBits - table[j])) & 1u);
    }
    return out;
}

constexpr std::uint32_t rotl32(std::uint32_t v, int n) {
    // n must lie in 1..31; the callers pass 1 and 31.
    return (v << n) | (v >> (32 - n));
}

constexpr SPTables makeSPTables() {
    SPTables t{};
    for (int s = 0; s < 8; ++s) {
        for (int v = 0; v < 64; ++v) {
            // The row is made of the outer two bits of the 6-bit input and the column of the
            // middle four. For example v = 0x21 (binary 100001) gives row 3, column 0.
            const int row = ((v >> 4) & 2) | (v & 1);
            const int col = (v >> 1) & 0xf;
            const std::uint32_t nibble = kSBox[s][row * 16 + col];
            // S-box s fills nibble s counted from the top (s 0 in bits 28-31), the place P expects
            // it.
            const std::uint64_t beforeP = std::uint64_t(nibble) << (28 - 4 * s);
            // The permuted output is rotated left by 1, the form the rounds keep both halves in.
            t.v[s][v] = rotl32(static_cast<std::uint32_t>(permute(beforeP, 32, kP, 32)), 1);
        }
    }
    return t;
}

// Evaluated entirely at compile time.
constexpr SPTables kBuiltSPTables = makeSPTables();

// Permuted choice 2 by 7-bit chunks of the 56-bit C|D word, chunk 0 the most significant.
constexpr int kChunkBits = 7;
// 56 bits in 8 chunks of 7 bits, each chunk with 128 precomputed outputs.
constexpr int kChunks = 56 / kChunkBits;

struct PC2Tables {
    std::uint64_t v[kChunks][1 << kChunkBits];
};

constexpr PC2Tables makePC2Tables() {
    PC2Tables t{};
    for (int j = 0; j < kChunks; ++j) {
        for (int v = 0; v < (1 << kChunkBits); ++v) {
            // Places v at chunk j's position in an otherwise-zero 56-bit word. Because PC-2 only
            // moves bits, the partial outputs of the chunks can be ORed together.
            const std::uint64_t cd = std::uint64_t(v) << (56 - kChunkBits * (j + 1));
            t.v[j][v] = permute(cd, 56, kPC2, 48);
        }
    }
    return t;
}

constexpr PC2Tables kPC2Tables = makePC2Tables();

std::uint64_t permutedChoice2(std::uint64_t cd) {
    std::uint64_t out = 0;
    for (int j = 0; j < kChunks; ++j) {
        // 8 table lookups ORed together replace 48 single-bit steps.
        out |= kPC2Tables.v[j][(cd >> (56 - kChunkBits * (j + 1))) & ((1 << kChunkBits) - 1)];
    }
    return out;
}

// Mask for one 28-bit half, C or D.
constexpr std::uint32_t kHalfMask = 0x0fffffffu;

// Swaps the bits of b selected by mask with the bits of a selected by mask << n. It is one step of
// the swap-and-move permutation.
inline void swapMove(std::uint32_t& a, std::uint32_t& b, int n, std::uint32_t mask) {
    const std::uint32_t t = ((a >> n) ^ b) & mask;
    b ^= t;
    a ^= t << n;
}

}  // namespace

const SPTables kSPTables = kBuiltSPTables;

void roundKeys(const unsigned char* key, std::uint64_t out[kRounds]) {
    // The key is read big-endian as one 64-bit word, byte 0 on top. PC-1 leaves out the 8 parity
    // bits, giving 56.
    const std::uint64_t k = (std::uint64_t(loadBE(key)) << 32) | loadBE(key + 4);
    const std::uint64_t cd = permute(k, 64, kPC1, 56);
    // C is the upper 28 bits of the PC-1 result and D the lower 28.
    std::uint32_t c = static_cast<std::uint32_t>(cd >> 28) & kHalfMask;
    std::uint32_t d = static_cast<std::uint32_t>(cd) & kHalfMask;
    for (int i = 0; i < kRounds; ++i) {
        const int n = kShifts[i];
        // The rotation stays inside 28 bits, and the shifts accumulate, so round i uses the halves
        // after all shifts up to i.
        c = ((c << n) | (c >> (28 - n))) & kHalfMask;
        d = ((d << n) | (d >> (28 - n))) & kHalfMask;
        out[i] = permutedChoice2((std::uint64_t(c) << 28) | d);
    }
}

void cookRoundKeys(const std::uint64_t roundKey[kRounds], bool decrypt, std::uint32_t* out) {
    for (int i = 0; i < kRounds; ++i) {
        // Deciphering only needs the same round keys taken from 16 down to 1.
        const std::uint64_t k = roundKey[decrypt ? kRounds - 1 - i : i];
        // group(g) is the g-th 6-bit group of the 48-bit key, g 0 being the top six bits. That
        // group feeds S-box g + 1.
        auto group = [k](int g) { return static_cast<std::uint32_t>(k >> (42 - 6 * g)) & 0x3f; };
        // The even word holds the groups of S-boxes 7, 5, 3 and 1 in bytes 0 to 3. rounds XORs it
        // with the half rotated right by 4 and reads kSP[6], [4], [2] and [0] byte by byte.
        out[static_cast<std::size_t>(2 * i)] =
            group(6) | (group(4) << 8) | (group(2) << 16) | (group(0) << 24);
        // The odd word holds the groups of S-boxes 8, 6, 4 and 2, and is matched against the half
        // that is not rotated.
        out[static_cast<std::size_t>(2 * i) + 1] =
            group(7) | (group(5) << 8) | (group(3) << 16) | (group(1) << 24);
    }
}

void makeSchedule(const unsigned char* key, bool decrypt, Schedule& out) {
    std::uint64_t rk[kRounds];
    roundKeys(key, rk);
    cookRoundKeys(rk, decrypt, out.w);
}

void initialPermutation(std::uint32_t& left, std::uint32_t& right) {
    // The standard's initial permutation, done as a few swap-moves on the two words instead of 64
    // single-bit moves.
    swapMove(left, right, 4, 0x0f0f0f0fu);
    swapMove(left, right, 16, 0x0000ffffu);
    swapMove(right, left, 2, 0x33333333u);
    swapMove(right, left, 8, 0x00ff00ffu);
    right = rotl32(right, 1);
    // Exchanges alternate bits between the halves. Both halves then end rotated left by 1.
    const std::uint32_t t = (left ^ right) & 0xaaaaaaaau;
    left ^= t;
    right ^= t;
    left = rotl32(left, 1);
}

void finalPermutation(std::uint32_t& left, std::uint32_t& right) {
    // Undoes initialPermutation's steps in reverse order. Rotating left by 31 undoes the rotation
    // left by 1.
    left = rotl32(left, 31);
    const std::uint32_t t = (left ^ right) & 0xaaaaaaaau;
    left ^= t;
    right ^= t;
    right = rotl32(right, 31);
    swapMove(right, left, 8, 0x00ff00ffu);
    swapMove(right, left, 2, 0x33333333u);
    swapMove(left, right, 16, 0x0000ffffu);
    swapMove(left, right, 4, 0x0f0f0f0fu);
}

}  // namespace DesCore
