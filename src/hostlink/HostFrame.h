// The enciphered ';' frame of the MU and VAS hosts, shared by the worker's own exchange and
// the host links: composing a request, reading the announced length of an answer and the
// two checks every answer must pass (check digits and length field).
//
//   <merchant> ";" <LLLL> ";" <cipher hex> ";" <MM>
// LLLL: "%04x" of the characters after it (cipher length + 4); MM: "%02d" of CalcolaMac over
// every character before it.
#pragma once

#include <cstddef>

namespace HostFrame {

constexpr std::size_t kLengthDigits = 4;
constexpr std::size_t kCheckDigits = 2;
// ";" and LLLL after the merchant identifier.
constexpr std::size_t kHeaderAfterMerchant = 1 + kLengthDigits;
// Characters of a frame besides the merchant identifier and the cipher text.
constexpr std::size_t kOverhead = kHeaderAfterMerchant + 1 + 1 + kCheckDigits;
// Largest value LLLL can announce.
constexpr unsigned long kMaxAnnounced = 0xffff;

// Writes the whole frame for merchant and cipherHex into out (outSize bytes, terminated).
// Returns its length; 0 with out emptied when it does not fit.
std::size_t compose(const char* merchant, const char* cipherHex, char* out, std::size_t outSize);

// Results of announcedTotal.
enum HeaderState { HEADER_INCOMPLETE = 0, HEADER_OK = 1, HEADER_INVALID = -1 };

// Total length of an answer frame (announced LLLL + merchantLen + 5) from its first count
// received bytes: LLLL are the 4 characters after the first merchantLen + 1 bytes, read as
// hexadecimal (either case). HEADER_INCOMPLETE while fewer bytes are in, HEADER_INVALID
// when one of them is no hexadecimal digit.
HeaderState announcedTotal(const char* data, std::size_t count, std::size_t merchantLen,
                           unsigned long* total);

// "%02d" of CalcolaMac over the first len characters of frame, into out (3 bytes).
void checkDigitsOf(const char* frame, std::size_t len, char* out);

// The last 2 of the len characters of frame are the check digits of the ones before them.
bool checkDigitsMatch(const char* frame, std::size_t len);

// field equals "%04x" of (frameLen - merchantLen - 5): lower-case digits only. expected (at
// least 16 bytes, may be null) receives the value computed.
bool lengthFieldMatches(const char* field, std::size_t frameLen, std::size_t merchantLen,
                        long* expected = nullptr);

}  // namespace HostFrame
