// Message-level DES and two-key triple DES (EDE): ECB or CBC, count padding, and an output
// buffer that the engine owns or borrows from the caller.
#pragma once

#include <cstdint>
#include <memory>

#include "crypto/DesCore.h"
#include "crypto/KeySizes.h"

// Key schedules of one key pair for both directions: built once, then only read, so one set
// serves any number of engines on any number of threads.
struct TnxKeySchedules {
    // key1 enciphering then key2 deciphering (E-D-E), and the deciphering pair (D-E-D).
    DesCore::Schedule encrypt[2];
    DesCore::Schedule decrypt[2];
};

// Builds the schedules of the 8-byte keys k1 and k2.
void TnxPrepareSchedules(const unsigned char* k1, const unsigned char* k2, TnxKeySchedules& out);

// One engine per message, used by one thread. Only the instance TnxDESImpl<0> exists.
template <int Variant = 0>
class TnxDESImpl {
  public:
    TnxDESImpl();
    virtual ~TnxDESImpl();
    TnxDESImpl(const TnxDESImpl&) = delete;
    TnxDESImpl& operator=(const TnxDESImpl&) = delete;

    // Copy the 8 key bytes at k.
    void TnxSetKey1(const unsigned char* k);
    void TnxSetKey2(const unsigned char* k);
    void TnxSetCBC(bool cbc) { cbc_ = cbc; }
    void TnxSetPadding(bool padding) { padding_ = padding; }
    // Borrows schedules prepared from the keys set above (never freed by the engine); null
    // builds them from the keys for each message.
    void TnxUseSchedules(const TnxKeySchedules* schedules) { schedules_ = schedules; }

    // Enciphers text up to its first zero byte. False for an empty text or a borrowed buffer
    // too small for the cryptogram.
    bool TnxEncrypt(const char* text);
    const unsigned char* TnxGetCryptogram() const { return output_; }
    std::uint64_t TnxGetCryptogramSize() const { return resultSize_; }

    // Deciphers n bytes: false unless n is a whole number of blocks with at least one data
    // block (two blocks in CBC, the first being the initial block), or when a borrowed buffer
    // is too small. With padding on, valid count padding is zeroed and dropped from the size.
    bool TnxDecrypt(const unsigned char* data, unsigned long n);
    const unsigned char* TnxGetPlainText() const { return output_; }
    std::uint64_t TnxGetPlainTextSize() const { return resultSize_; }

    // Forgets the current buffer; a non-null buf of non-zero size becomes the borrowed output
    // buffer (never freed by the engine), otherwise the engine owns an empty buffer.
    void TnxSetOutputBuffer(unsigned char* buf, unsigned long size);

    bool TnxDoDES(const unsigned char* in, unsigned long n, bool encrypt);
    void TnxClearOutput();
    void TnxResizeOutput(unsigned long cb);

    const unsigned char* TnxGetKey1() const { return key1_; }
    const unsigned char* TnxGetKey2() const { return key2_; }
    std::uint64_t TnxGetIterations() const { return iterations_; }
    bool TnxGetCBC() const { return cbc_; }
    bool TnxGetPadding() const { return padding_; }
    bool TnxGetOutputIsOwned() const { return outputOwned_; }
    std::uint64_t TnxGetOutputSize() const { return outputSize_; }

    // The 16 round keys of 48 bits of one DES key, most significant byte first.
    static void TnxCreateSubKeys(const unsigned char* key,
                                 unsigned char subKeys[DesCore::kRounds][DesCore::kRoundKeyBytes]);
    // One DES block with the given round keys: encode not 0 enciphers, 0 deciphers.
    static void TnxEncode64Bits(
        const unsigned char* in, unsigned char* out,
        const unsigned char subKeys[DesCore::kRounds][DesCore::kRoundKeyBytes], int encode);

  private:
    bool computeResultSize(unsigned long n, bool encrypt, std::uint64_t& size) const;
    bool prepareOutput(std::uint64_t size);
    void cryptBlock(const DesCore::Schedule& first, const DesCore::Schedule& second,
                    const unsigned char* in, unsigned char* out) const;
    void encryptBlocks(const unsigned char* in, unsigned long n, const DesCore::Schedule& first,
                       const DesCore::Schedule& second);
    void decryptBlocks(const unsigned char* in, unsigned long n, const DesCore::Schedule& first,
                       const DesCore::Schedule& second);
    void removePadding();

    unsigned char key1_[KeySizes::kDesKeyBytes] = {};
    unsigned char key2_[KeySizes::kDesKeyBytes] = {};
    unsigned char* output_ = nullptr;
    std::uint64_t outputSize_ = 0;
    std::uint64_t resultSize_ = 0;
    bool outputOwned_ = true;
    bool padding_ = true;
    bool cbc_ = true;
    std::uint64_t iterations_ = 3;
    std::unique_ptr<unsigned char[]> owned_;
    const TnxKeySchedules* schedules_ = nullptr;
};

extern template class TnxDESImpl<0>;
