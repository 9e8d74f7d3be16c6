// Message-level DES and two-key triple DES (EDE) over the shared DES core.
#include "crypto/TnxDES2.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr unsigned long kBlock = DesCore::kBlockBytes;
// Largest message accepted, far beyond any caller, so that no size computation can wrap.
constexpr unsigned long kMaxMessage = std::numeric_limits<unsigned long>::max() / 4;

// Applies one 8-byte block of src to dst by XOR; it chains ciphertext into plaintext when
// enciphering in CBC and undoes that chaining when deciphering.
void xorBlock(unsigned char* dst, const unsigned char* src) {
    for (unsigned long i = 0; i < kBlock; ++i) dst[i] ^= src[i];
}

// The next data block of a message: 8 input bytes, or the r bytes left followed by 8 - r
// bytes of value 8 - r (eight bytes of value 8 when none are left).
void takeBlock(const unsigned char* in, unsigned long n, unsigned long offset,
               unsigned char* block) {
    // left drops to 0 once offset reaches n, so the extra final block that computeResultSize adds
    // comes out as eight bytes of 8. For example, with n = 13 and offset 8, left is 5: five bytes
    // are copied and three bytes of value 3 follow.
    const unsigned long left = offset < n ? n - offset : 0;
    if (left >= kBlock) {
        std::memcpy(block, in + offset, kBlock);
        return;
    }
    std::memcpy(block, in + offset, left);
    std::memset(block + left, static_cast<int>(kBlock - left), kBlock - left);
}

}  // namespace

// In the deciphering pair the directions are swapped (key1 deciphers, key2 enciphers). With the
// first/second/first alternation in cryptBlock this gives D-E-D, which undoes E-D-E.
void TnxPrepareSchedules(const unsigned char* k1, const unsigned char* k2, TnxKeySchedules& out) {
    DesCore::makeSchedule(k1, false, out.encrypt[0]);
    DesCore::makeSchedule(k2, true, out.encrypt[1]);
    DesCore::makeSchedule(k1, true, out.decrypt[0]);
    DesCore::makeSchedule(k2, false, out.decrypt[1]);
}

template <int Variant>
TnxDESImpl<Variant>::TnxDESImpl() = default;

template <int Variant>
TnxDESImpl<Variant>::~TnxDESImpl() {
    // owned_.reset releases only memory the engine allocated; a borrowed buffer is just forgotten.
    TnxClearOutput();
}

template <int Variant>
void TnxDESImpl<Variant>::TnxSetKey1(const unsigned char* k) {
    std::memcpy(key1_, k, KeySizes::kDesKeyBytes);
}

template <int Variant>
void TnxDESImpl<Variant>::TnxSetKey2(const unsigned char* k) {
    std::memcpy(key2_, k, KeySizes::kDesKeyBytes);
}

template <int Variant>
bool TnxDESImpl<Variant>::TnxEncrypt(const char* text) {
    if (text == nullptr) return false;
    return TnxDoDES(reinterpret_cast<const unsigned char*>(text), std::strlen(text), true);
}

template <int Variant>
bool TnxDESImpl<Variant>::TnxDecrypt(const unsigned char* data, unsigned long n) {
    return TnxDoDES(data, n, false);
}

template <int Variant>
void TnxDESImpl<Variant>::TnxSetOutputBuffer(unsigned char* buf, unsigned long size) {
    // Clearing comes first, so a call with a null buf or a zero size leaves an empty owned buffer
    // instead of the previous one.
    TnxClearOutput();
    if (buf != nullptr && size != 0) {
        output_ = buf;
        outputSize_ = size;
        outputOwned_ = false;
    }
}

template <int Variant>
void TnxDESImpl<Variant>::TnxClearOutput() {
    owned_.reset();
    output_ = nullptr;
    // outputOwned_ set to true lets the next message allocate through TnxResizeOutput.
    outputOwned_ = true;
    outputSize_ = 0;
    resultSize_ = 0;
}

template <int Variant>
void TnxDESImpl<Variant>::TnxResizeOutput(unsigned long cb) {
    // A borrowed buffer is never replaced; prepareOutput has already refused one that is too
    // small.
    if (!outputOwned_ || cb == 0) return;
    TnxClearOutput();
    // One byte beyond cb is allocated and set to zero, so a plaintext of exactly cb bytes can be
    // read as a C string. outputSize_ does not count that byte.
    owned_.reset(new unsigned char[cb + 1]);
    owned_[cb] = 0;
    output_ = owned_.get();
    outputSize_ = cb;
}

template <int Variant>
bool TnxDESImpl<Variant>::computeResultSize(unsigned long n, bool encrypt,
                                            std::uint64_t& size) const {
    // Enciphering rounds up to whole blocks and adds a block when padding is on or the input is
    // partial, plus the CBC initial block. For n = 13 with CBC: 1 + 1 + 1 = 3 blocks, or 24 bytes.
    // For n = 16 with padding: 2 + 1 + 1 = 4 blocks, or 32 bytes. Even with padding off, a partial
    // last block is still filled by takeBlock.
    const unsigned long blocks = n / kBlock;
    if (encrypt) {
        const unsigned long extra = (n % kBlock != 0 || padding_) ? 1 : 0;
        size = (blocks + extra + (cbc_ ? 1 : 0)) * kBlock;
        return true;
    }
    // Deciphering needs whole blocks and at least one data block after the initial block.
    const unsigned long minBlocks = cbc_ ? 2 : 1;
    if (n % kBlock != 0 || blocks < minBlocks) return false;
    // The initial block is not part of the plaintext: 24 input bytes in CBC give 16 bytes.
    size = (blocks - (cbc_ ? 1 : 0)) * kBlock;
    return true;
}

template <int Variant>
bool TnxDESImpl<Variant>::prepareOutput(std::uint64_t size) {
    // A buffer that is already large enough is reused as it is.
    if (size > outputSize_) {
        if (!outputOwned_) return false;
        TnxResizeOutput(size);
    }
    // This is set after any resize because TnxResizeOutput clears resultSize_ to zero.
    resultSize_ = size;
    return true;
}

template <int Variant>
void TnxDESImpl<Variant>::cryptBlock(const DesCore::Schedule& first,
                                     const DesCore::Schedule& second, const unsigned char* in,
                                     unsigned char* out) const {
    // The initial and final permutations run once around all passes. With iterations_ at 3, passes
    // 0 and 2 use first and pass 1 uses second.
    std::uint32_t l = DesCore::loadBE(in);
    std::uint32_t r = DesCore::loadBE(in + 4);
    DesCore::initialPermutation(l, r);
    // Between passes the final and the next initial permutation cancel out.
    for (std::uint64_t pass = 0; pass < iterations_; ++pass) {
        DesCore::rounds(l, r, (pass % 2 == 0 ? first : second).w);
    }
    DesCore::finalPermutation(l, r);
    DesCore::storeBE(l, out);
    DesCore::storeBE(r, out + 4);
}

template <int Variant>
void TnxDESImpl<Variant>::encryptBlocks(const unsigned char* in, unsigned long n,
                                        const DesCore::Schedule& first,
                                        const DesCore::Schedule& second) {
    // In CBC the initial block is written straight into the output and serves as the chaining
    // value of the first data block.
    unsigned char* out = output_;
    const unsigned char* chain = nullptr;
    if (cbc_) {
        // Initial block: pseudo-random bytes enciphered with single DES under key1.
        unsigned char seed[kBlock];
        for (unsigned long i = 0; i < kBlock; ++i) {
            seed[i] = static_cast<unsigned char>(std::rand() >> 4);
        }
        // The seed is not kept; the receiver reads the enciphered block from the front of the
        // cryptogram and uses it as its first chaining value.
        DesCore::cryptBlock(first.w, seed, out);
        chain = out;
        out += kBlock;
    }
    // The loop runs until resultSize_ bytes are written rather than stopping at n, so the
    // padding-only block comes from takeBlock reading past the end of the input.
    const unsigned char* end = output_ + resultSize_;
    unsigned char block[kBlock];
    for (unsigned long offset = 0; out < end; offset += kBlock, out += kBlock) {
        takeBlock(in, n, offset, block);
        if (chain != nullptr) xorBlock(block, chain);
        cryptBlock(first, second, block, out);
        // The chain points at the block just written to the output, the previous ciphertext block.
        if (cbc_) chain = out;
    }
}

template <int Variant>
void TnxDESImpl<Variant>::decryptBlocks(const unsigned char* in, unsigned long n,
                                        const DesCore::Schedule& first,
                                        const DesCore::Schedule& second) {
    unsigned char chain[kBlock];
    unsigned long offset = 0;
    // The first input block in CBC is the initial block: it only seeds the chain and produces no
    // plaintext.
    if (cbc_) {
        std::memcpy(chain, in, kBlock);
        offset = kBlock;
    }
    unsigned char* out = output_;
    unsigned char block[kBlock];
    unsigned char plain[kBlock];
    // This relies on computeResultSize having checked that n is a whole number of blocks.
    for (; offset < n; offset += kBlock, out += kBlock) {
        // The ciphertext is kept in block so that it becomes the next chaining value after plain
        // has been XORed with the current one.
        std::memcpy(block, in + offset, kBlock);
        cryptBlock(first, second, block, plain);
        if (cbc_) {
            xorBlock(plain, chain);
            std::memcpy(chain, block, kBlock);
        }
        std::memcpy(out, plain, kBlock);
    }
}

template <int Variant>
void TnxDESImpl<Variant>::removePadding() {
    // resultSize_ is at least one block here. A count outside 1..8 or any byte that differs from
    // it leaves both the text and the size unchanged, with no error. For example, a text ending 03
    // 03 03 has those bytes zeroed and its size cut by 3.
    const unsigned char count = output_[resultSize_ - 1];
    if (count < 1 || count > kBlock) return;
    unsigned char* tail = output_ + resultSize_ - count;
    for (unsigned i = 0; i < count; ++i) {
        if (tail[i] != count) return;
    }
    std::memset(tail, 0, count);
    resultSize_ -= count;
}

template <int Variant>
bool TnxDESImpl<Variant>::TnxDoDES(const unsigned char* in, unsigned long n, bool encrypt) {
    // n == 0 is refused, so TnxEncrypt of an empty text fails. The kMaxMessage bound keeps the
    // block arithmetic in computeResultSize from wrapping.
    if (in == nullptr || n == 0 || n > kMaxMessage) return false;
    std::uint64_t size = 0;
    // Both checks run before any key work, and on failure the previous output and its size stay as
    // they were.
    if (!computeResultSize(n, encrypt, size) || !prepareOutput(size)) return false;

    // key1 always runs in the requested direction, key2 in the other one (E-D-E / D-E-D).
    DesCore::Schedule built[2];
    const DesCore::Schedule* pair = built;
    // Borrowed schedules take precedence over key1_ and key2_; nothing here checks that they were
    // built from those keys.
    if (schedules_ != nullptr) {
        pair = encrypt ? schedules_->encrypt : schedules_->decrypt;
    } else {
        // The second argument true builds a deciphering schedule, so key1 follows the requested
        // direction. built[1] is built only when iterations_ exceeds 1, the only case in which
        // cryptBlock reads second.
        DesCore::makeSchedule(key1_, !encrypt, built[0]);
        if (iterations_ > 1) DesCore::makeSchedule(key2_, encrypt, built[1]);
    }
    const DesCore::Schedule& first = pair[0];
    const DesCore::Schedule& second = pair[1];

    if (encrypt) {
        encryptBlocks(in, n, first, second);
    } else {
        decryptBlocks(in, n, first, second);
        // Padding is removed only when deciphering; when enciphering, takeBlock always adds it.
        if (padding_) removePadding();
    }
    return true;
}

template <int Variant>
void TnxDESImpl<Variant>::TnxCreateSubKeys(
    const unsigned char* key, unsigned char subKeys[DesCore::kRounds][DesCore::kRoundKeyBytes]) {
    std::uint64_t rk[DesCore::kRounds];
    // Each round key is split into kRoundKeyBytes bytes, most significant first: byte b takes the
    // bits shifted down by 8 * (kRoundKeyBytes - 1 - b).
    DesCore::roundKeys(key, rk);
    for (int i = 0; i < DesCore::kRounds; ++i) {
        for (int b = 0; b < DesCore::kRoundKeyBytes; ++b) {
            subKeys[i][b] =
                static_cast<unsigned char>(rk[i] >> (8 * (DesCore::kRoundKeyBytes - 1 - b)));
        }
    }
}

template <int Variant>
void TnxDESImpl<Variant>::TnxEncode64Bits(
    const unsigned char* in, unsigned char* out,
    const unsigned char subKeys[DesCore::kRounds][DesCore::kRoundKeyBytes], int encode) {
    std::uint64_t rk[DesCore::kRounds];
    // Rebuilds each round key from its bytes, the inverse of TnxCreateSubKeys.
    for (int i = 0; i < DesCore::kRounds; ++i) {
        rk[i] = 0;
        for (int b = 0; b < DesCore::kRoundKeyBytes; ++b) rk[i] = (rk[i] << 8) | subKeys[i][b];
    }
    DesCore::Schedule schedule;
    // encode == 0 asks cookRoundKeys for the deciphering order, matching the header's rule.
    DesCore::cookRoundKeys(rk, encode == 0, schedule.w);
    DesCore::cryptBlock(schedule.w, in, out);
}

// Together with the header's extern template, this makes TnxDESImpl<0> the one instantiation the
// program compiles.
template class TnxDESImpl<0>;
