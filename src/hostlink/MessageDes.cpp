// Single-DES message ciphers on the shared DES core, each call with its own key schedule.
#include "hostlink/MessageDes.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/BoundedCopy.h"
#include "base/Hex.h"
#include "crypto/DesCore.h"
#include "crypto/KeySizes.h"
#include "log/HostLogger.h"

namespace {

const int BLOCK = DesCore::kBlockBytes;
const int BLOCK_DIGITS = 2 * BLOCK;
const std::size_t kKeyDigits = KeySizes::kDesKeyDigits;
// A key schedule of the call's own: the process-wide one of the block functions would be
// shared with every other thread enciphering at the same time.
const bool DES_ENCIPHER = false;
const bool DES_DECIPHER = true;
const char* const DECIPHER_FAILED = "Errore decifratura messaggio";

// The 8 key bytes of a key text of at least 16 digits; false when the text is shorter or its
// first 16 characters are not all hexadecimal. The caller's text stays unchanged.
bool keyBytes(const char* hexKey, unsigned char key[KeySizes::kDesKeyBytes]) {
    if (hexKey == nullptr || strnlen(hexKey, kKeyDigits) < kKeyDigits) return false;
    char copy[kKeyDigits + 1];
    copyBounded(copy, sizeof copy, hexKey, kKeyDigits);
    if (!isHexDigits(copy, kKeyDigits)) return false;
    hex_to_char(copy, reinterpret_cast<char*>(key));
    return true;
}

int refuseDecipher(char* out) {
    Log::Host::logWarn(std::string(DECIPHER_FAILED));
    out[0] = '\0';
    return 0;
}

int decipherDes(char* hex, char* hexKey, char* out, size_t maxHex) {
    unsigned char key[KeySizes::kDesKeyBytes];
    if (!keyBytes(hexKey, key)) return 0;
    if (hex == nullptr) return refuseDecipher(out);
    size_t digits = strnlen(hex, maxHex + 1);
    if (digits == 0) {
        out[0] = '\0';
        return 1;
    }
    if (digits < BLOCK_DIGITS || digits > maxHex || !isHexDigits(hex, digits)) {
        return refuseDecipher(out);
    }

    // Work on a copy: the caller's text keeps its letter case.
    std::vector<char> hexCopy(hex, hex + digits + 1);
    size_t blocks = (digits + BLOCK_DIGITS - 1) / BLOCK_DIGITS;
    std::vector<unsigned char> bytes(blocks * BLOCK, 0);  // a partial last block ends in zeros
    hex_to_char(hexCopy.data(), reinterpret_cast<char*>(bytes.data()));

    std::vector<char> plain(blocks * BLOCK + 1, '\0');
    DesCore::Schedule schedule;
    DesCore::makeSchedule(key, DES_DECIPHER, schedule);
    for (size_t b = 0; b < blocks; ++b) {
        DesCore::cryptBlock(schedule.w, &bytes[b * BLOCK],
                            reinterpret_cast<unsigned char*>(&plain[b * BLOCK]));
    }
    // The clear text ends at its first zero byte, which drops the zero padding.
    size_t n = std::strlen(plain.data());
    std::memcpy(out, plain.data(), n + 1);
    return 1;
}

}  // namespace

bool isHexDigits(const char* text, unsigned long n) {
    return Hex::isHexText(text, n);
}

const char* hex_to_char(char* hex, char* out) {
    static const char empty[] = "";
    return Hex::decodeLowering(hex, out) ? out : empty;
}

int CryptDes(char* plain, int len, char* hexKey, char* out) {
    unsigned char key[KeySizes::kDesKeyBytes];
    if (!keyBytes(hexKey, key)) return 0;
    if (plain == nullptr || len < 0 || len > DES_MAX_PLAIN) return 0;
    if (len == 0) {
        out[0] = '\0';
        return 0;
    }

    size_t blocks = (static_cast<size_t>(len) + BLOCK - 1) / BLOCK;
    // Zero-padded to whole blocks, and one byte more for the terminator of the copy.
    std::vector<char> clear(blocks * BLOCK + 1, '\0');
    copyBounded(clear.data(), clear.size(), plain, strnlen(plain, static_cast<size_t>(len)));

    DesCore::Schedule schedule;
    DesCore::makeSchedule(key, DES_ENCIPHER, schedule);
    size_t digits = 0;
    for (size_t b = 0; b < blocks; ++b) {
        unsigned char cipher[BLOCK];
        DesCore::cryptBlock(schedule.w, reinterpret_cast<unsigned char*>(&clear[b * BLOCK]),
                            cipher);
        Hex::encode(cipher, BLOCK, out + digits, true);
        digits += BLOCK_DIGITS;
    }
    out[digits] = '\0';
    return static_cast<int>(digits);
}

int EnCryptDes(char* plain, char* hexKey, char* out) {
    if (plain == nullptr) return 0;
    size_t len = strnlen(plain, DES_MAX_PLAIN + 1);
    return CryptDes(plain, static_cast<int>(len), hexKey, out);
}

int DeCryptDES(char* hex, char* hexKey, char* out) {
    return decipherDes(hex, hexKey, out, DES_MAX_HEX);
}

int DeCryptDES_v2(char* hex, char* hexKey, char* out) {
    return decipherDes(hex, hexKey, out, DES_V2_MAX_HEX);
}
