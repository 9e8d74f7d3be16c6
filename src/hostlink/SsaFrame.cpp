// SSA link: terminal identifier, per-frame link key, request frames and the single-DES cipher
// of notification bodies and answers.
#include <cstdio>
#include <cstring>

#include "base/BoundedCopy.h"
#include "base/Checksum.h"
#include "base/Hex.h"
#include "base/funzioni.h"
#include "crypto/DesCore.h"
#include "crypto/KeyMaterial.h"
#include "crypto/KeySizes.h"
#include "hostlink/MessageDes.h"
#include "hostlink/SsaServer.h"

namespace Server {

namespace {

const int KEY_BYTES = KeySizes::kDesKeyBytes;
const int KEY_DIGITS = KeySizes::kDesKeyDigits;
const int BLOCK = DesCore::kBlockBytes;
const int CIPHER_HEAD_EXTRA = 23;  // ';' identifier ';' four length digits ';'
const int ANSWER_HEAD_EXTRA = 22;  // ';' identifier ';' three length digits ';'
const int LENGTH_OFFSET = 18;      // length digits after the type: ';' identifier ';'
const int CHECK_DIGITS = 2;
const int ANSWER_HEX_WORK = 2000;  // hexadecimal work text of an answer body
const int ANSWER_PLAIN_WORK = 2000;
const int CLEAR_THREE_DIGITS_MAX = 997;  // records up to this length get a 3-digit length

// The single-DES key text of one frame: the first 8 characters of the identifier XORed with
// the link constant, as 16 lower-case digits and a terminator.
void linkKey(const char* terminalId, char key[KEY_DIGITS + 1]) {
    unsigned char bytes[KEY_BYTES];
    for (int i = 0; i < KEY_BYTES; ++i) {
        bytes[i] = static_cast<unsigned char>(terminalId[i] ^ KeyMaterial::SSA_LINK_CONSTANT[i]);
    }
    Ssa::char_to_hex(bytes, key, KEY_BYTES);
    key[KEY_DIGITS] = '\0';
}

// Copies n bytes of src, stopping at a zero byte and filling the rest with zeros.
void copyHead(unsigned char* dst, const unsigned char* src, int n) {
    int i = 0;
    for (; i < n && src[i] != 0; ++i) dst[i] = src[i];
    for (; i < n; ++i) dst[i] = 0;
}

void writeCheckDigits(char* frame, int len) {
    char digits[CHECK_DIGITS + 2];
    std::snprintf(digits, sizeof digits, "%02i", CalcolaMac(len, frame));
    frame[len] = digits[0];
    frame[len + 1] = digits[1];
    frame[len + 2] = '\0';
}

}  // namespace

int Ssa::CreateRUPP(const char* src, char* dst) {
    std::strcat(dst, "X");
    const int zeros = 15 - static_cast<int>(std::strlen(src));
    for (int i = 0; i < zeros; ++i) std::strcat(dst, "0");
    std::strcat(dst, src);
    return 1;
}

const char* Ssa::char_to_hex(unsigned char* bytes, char* out, int n) {
    if (n > 0) Hex::encode(bytes, static_cast<std::size_t>(n), out);
    return out;
}

const void* Ssa::hex_to_char1(char* hex, unsigned char* out) {
    return ::hex_to_char(hex, reinterpret_cast<char*>(out));
}

int Ssa::Crypt_EMV(char* plain, int len, char* hexKey, char* out) {
    return CryptDes(plain, len, hexKey, out);
}

int Ssa::Crypt_EMV(char* plain, char* hexKey, char* out) {
    return EnCryptDes(plain, hexKey, out);
}

int Ssa::DeCrypt_EMV(char* hex, char* hexKey, char* out) {
    return DeCryptDES(hex, hexKey, out);
}

int Ssa::CifraMsg(char* type, char* terminalId, unsigned char* msg, int len, unsigned char* out,
                  int* outLen) {
    if (terminalId == nullptr || strnlen(terminalId, SsaLimits::kRuppLen) < SsaLimits::kRuppLen)
        return 0;
    char key[KEY_DIGITS + 1];
    linkKey(terminalId, key);

    const int head = static_cast<int>(std::strlen(type)) + CIPHER_HEAD_EXTRA;
    const int bodyLen = len - head;
    const int padding = (bodyLen > 0 && bodyLen % BLOCK != 0) ? BLOCK - bodyLen % BLOCK : 0;
    copyHead(out, msg, head);
    // An empty body gives no digits; a body beyond the cipher's limit is refused the same way.
    if (bodyLen < 1 || bodyLen > DES_MAX_PLAIN) return 0;

    char hex[2 * DES_MAX_PLAIN + 2 * BLOCK + 1] = {0};
    if (Crypt_EMV(reinterpret_cast<char*>(msg + head), bodyLen, key, hex) == 0) return 0;
    hex_to_char1(hex, out + head);
    *outLen = len + padding;
    return 1;
}

int Ssa::DeCifraMsg(char* type, char* terminalId, unsigned char* frame, int frameLen,
                    unsigned char* out) {
    if (terminalId == nullptr || strnlen(terminalId, SsaLimits::kRuppLen) < SsaLimits::kRuppLen)
        return 0;
    const int typeLen = static_cast<int>(strnlen(type, SsaLimits::kTypeMax + 1));
    if (typeLen > SsaLimits::kTypeMax) return 0;
    char key[KEY_DIGITS + 1];
    linkKey(terminalId, key);

    const int head = typeLen + ANSWER_HEAD_EXTRA;
    const int bodyLen = frameLen - head - CHECK_DIGITS;
    // The work text holds the hexadecimal form of at most kAnswerBodyMax bytes.
    if (bodyLen > SsaLimits::kAnswerBodyMax) return 0;

    char hex[ANSWER_HEX_WORK] = {0};
    if (bodyLen > 0) char_to_hex(frame + head, hex, bodyLen);
    // Bytes of the head that did not arrive are taken as zeros.
    copyHead(out, frame, frameLen < head ? (frameLen > 0 ? frameLen : 0) : head);

    char plain[ANSWER_PLAIN_WORK] = {0};
    if (DeCrypt_EMV(hex, key, plain) == 0) return 0;
    // At most kAnswerBodyMax characters after a head of at most 46: within out, terminated.
    std::memcpy(out + head, plain, std::strlen(plain) + 1);
    return 1;
}

bool Ssa::buildRequestFrame(char* work, char* type, char* terminalId, char* frame, int* frameLen) {
    std::memset(frame, 0, SsaLimits::kFrameBuffer);
    int len = 0;
    if (std::strcmp(type, SSA_TYPE_CIPHERED) == 0) {
        if (replaceWithin(work, SsaLimits::kRecordMax, ";***;", ";****;") == 0) return false;
        if (terminalId == nullptr || std::strlen(terminalId) != SsaLimits::kRuppLen) return false;
        const int n = static_cast<int>(std::strlen(work));
        if (CifraMsg(type, terminalId, reinterpret_cast<unsigned char*>(work), n,
                     reinterpret_cast<unsigned char*>(frame), &len) == 0) {
            return false;
        }
        // The length goes into its four places of the head only; the cipher stays as it is.
        char digits[12];
        std::snprintf(digits, sizeof digits, "%04i", len + CHECK_DIGITS);
        std::memcpy(frame + std::strlen(type) + LENGTH_OFFSET, digits, 4);
    } else {
        const int n = static_cast<int>(strnlen(work, SsaLimits::kRecordMax + 1));
        if (n > SsaLimits::kRecordMax) return false;
        copyBounded(frame, SsaLimits::kFrameBuffer, work, static_cast<size_t>(n));
        len = (n <= CLEAR_THREE_DIGITS_MAX) ? n : n + 1;
        char digits[12];
        // Records under 98 characters keep three length digits, so the frame size is right.
        std::snprintf(digits, sizeof digits, len + CHECK_DIGITS < 1000 ? "%03i" : "%i",
                      len + CHECK_DIGITS);
        // Room for the length, the check digits and a terminator.
        if (replaceWithin(frame, SsaLimits::kFrameBuffer - 1 - CHECK_DIGITS - 1, "&&&", digits) ==
            0) {
            return false;
        }
    }
    writeCheckDigits(frame, len);
    *frameLen = len + CHECK_DIGITS;
    return true;
}

const char* hex_to_char(char* hex, char* out) {
    return ::hex_to_char(hex, out);
}

char* itoa(int value, char* buf, int base) {
    return ::itoa(value, buf, base);
}

bool contains(char* text, const char* pattern) {
    return ::contains(text, pattern) != 0;
}

}  // namespace Server
