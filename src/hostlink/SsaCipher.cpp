// Single-DES cipher of SSA frame bodies behind a clear header, bounded by the caller's buffer.
#include "hostlink/SsaCipher.h"

#include <cstring>
#include <vector>

#include "base/Hex.h"
#include "crypto/DesCore.h"
#include "crypto/KeyMaterial.h"
#include "hostlink/MessageDes.h"

namespace SsaCipher {

namespace {

constexpr int HEX_PER_BYTE = 2;
constexpr std::size_t KEY_BYTES = KeySizes::kDesKeyBytes;

}  // namespace

// strnlen stops at IDENTIFIER_LENGTH, so a longer identifier also passes and is never read past
// its sixteenth character.
bool identifierUsable(const char* terminalId) {
    return terminalId != nullptr && strnlen(terminalId, IDENTIFIER_LENGTH) == IDENTIFIER_LENGTH;
}

// Only the first KEY_BYTES characters of the identifier enter the key; any later characters have
// no effect.
void messageKey(const char* terminalId, char (&key)[KEY_TEXT_SIZE]) {
    unsigned char bytes[KEY_BYTES];
    for (std::size_t i = 0; i < KEY_BYTES; ++i) {
        bytes[i] = static_cast<unsigned char>(terminalId[i] ^ KeyMaterial::SSA_LINK_CONSTANT[i]);
    }
    Hex::encode(bytes, KEY_BYTES, key);
    key[KeySizes::kDesKeyDigits] = '\0';
}

int encipher(const unsigned char* plain, int len, int head, const char* hexKey, unsigned char* out,
             std::size_t capacity, int* outLen) {
    // Every check comes before any write, so on rejection out and *outLen stay as the caller left
    // them.
    if (plain == nullptr || hexKey == nullptr || out == nullptr || head < 0 || len <= head ||
        len - head > DES_MAX_PLAIN)
        return 0;
    const int bodyLen = len - head;
    // The message cipher reads a terminated text of its own.
    std::vector<char> body(plain + head, plain + len);
    body.push_back('\0');
    // The key is cut at kDesKeyDigits digits, so longer text passed as a key is ignored past that
    // point.
    std::vector<char> key(hexKey, hexKey + strnlen(hexKey, KeySizes::kDesKeyDigits));
    key.push_back('\0');
    // Room for the body padded to whole blocks: with 20 bytes and 8-byte blocks, 24 cipher bytes
    // are 48 digits, within the 57 allotted.
    std::vector<char> hex(static_cast<std::size_t>(HEX_PER_BYTE) *
                              (static_cast<std::size_t>(bodyLen) + DesCore::kBlockBytes) +
                          1);
    const int digits = CryptDes(body.data(), bodyLen, key.data(), hex.data());
    if (digits <= 0) return 0;
    // Two hex digits make one byte, so 48 digits place 24 cipher bytes behind the head.
    const std::size_t cipherLen = static_cast<std::size_t>(digits / HEX_PER_BYTE);
    // The fit is checked before anything is copied, so a failure leaves out unchanged.
    if (static_cast<std::size_t>(head) + cipherLen > capacity) return 0;
    std::memcpy(out, plain, static_cast<std::size_t>(head));
    Hex::decode(hex.data(), cipherLen, out + head);
    *outLen = head + static_cast<int>(cipherLen);
    return 1;
}

int decipher(const unsigned char* answer, int len, int head, const char* hexKey, unsigned char* out,
             std::size_t capacity) {
    if (answer == nullptr || hexKey == nullptr || out == nullptr || head < 0 ||
        len < head + CHECK_DIGITS)
        return 0;
    // The body excludes the head and the two trailing check digits, which are never deciphered.
    const std::size_t bodyLen = static_cast<std::size_t>(len - head - CHECK_DIGITS);
    std::vector<char> hex(HEX_PER_BYTE * bodyLen + 1, '\0');
    if (bodyLen > 0) Hex::encode(answer + head, bodyLen, hex.data());
    std::vector<char> key(hexKey, hexKey + strnlen(hexKey, KeySizes::kDesKeyDigits));
    key.push_back('\0');
    // Whole blocks of clear text and a NUL.
    std::vector<char> clear(bodyLen + DesCore::kBlockBytes + 1, '\0');
    if (DeCryptDES(hex.data(), key.data(), clear.data()) == 0) return 0;
    // Zero padding in the last block is dropped here, because the clear text ends at its first
    // zero byte.
    const std::size_t clearLen = std::strlen(clear.data());
    // The + 1 reserves room for the NUL copied on the next line but one.
    if (static_cast<std::size_t>(head) + clearLen + 1 > capacity) return 0;
    std::memcpy(out, answer, static_cast<std::size_t>(head));
    std::memcpy(out + head, clear.data(), clearLen + 1);
    return 1;
}

}  // namespace SsaCipher
