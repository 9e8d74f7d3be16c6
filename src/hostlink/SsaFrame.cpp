// SSA link: terminal identifier, per-frame link key, request frames and the single-DES cipher
// of notification bodies and answers.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/BoundedCopy.h"
#include "base/Checksum.h"
#include "base/FieldCsv.h"
#include "base/Hex.h"
#include "base/funzioni.h"
#include "crypto/DesCore.h"
#include "crypto/KeyMaterial.h"
#include "crypto/KeySizes.h"
#include "hostlink/MessageDes.h"
#include "hostlink/SsaCipher.h"
#include "hostlink/SsaServer.h"

namespace Server {

namespace {

const int BLOCK = DesCore::kBlockBytes;
const int CIPHER_HEAD_EXTRA = 23;  // ';' identifier ';' four length digits ';'
const int ANSWER_HEAD_EXTRA = 22;  // ';' identifier ';' three length digits ';'
const int LENGTH_OFFSET = 18;      // length digits after the type: ';' identifier ';'
const int CHECK_DIGITS = 2;
const int CLEAR_THREE_DIGITS_MAX = 997;  // records up to this length get a 3-digit length
const char* const RUPP_MARK = "X";
const std::size_t RUPP_DIGITS = 15;  // zeros and version digits behind the mark

// Copies n bytes of src, stopping at a zero byte and filling the rest with zeros.
void copyHead(unsigned char* dst, const unsigned char* src, int n) {
    int i = 0;
    for (; i < n && src[i] != 0; ++i) dst[i] = src[i];
    for (; i < n; ++i) dst[i] = 0;
}

constexpr char HEAD_SEPARATOR = ';';
constexpr int PLACEHOLDER_FIELD = 3;  // type, identifier, then the length placeholder
const char* const CIPHERED_PLACEHOLDER = "***";
const char* const CIPHERED_WIDENED = "****";
const char* const CLEAR_PLACEHOLDER = "&&&";

// Replaces the record's length placeholder, the third field of its head, by replacement when
// that field is exactly placeholder; the record's data (every later field) stays as stored.
// record holds capacity bytes. false when the record would not fit them.
bool replaceHeadPlaceholder(char* record, std::size_t capacity, const char* placeholder,
                            const char* replacement) {
    const std::size_t len = strnlen(record, capacity);
    std::size_t start = 0;
    for (int passed = 1; passed < PLACEHOLDER_FIELD; ++passed) {
        const void* sep = std::memchr(record + start, HEAD_SEPARATOR, len - start);
        if (sep == nullptr) return true;
        start = static_cast<std::size_t>(static_cast<const char*>(sep) - record) + 1;
    }
    const std::size_t from = std::strlen(placeholder);
    if (len - start < from + 1 || std::memcmp(record + start, placeholder, from) != 0 ||
        record[start + from] != HEAD_SEPARATOR)
        return true;
    const std::size_t to = std::strlen(replacement);
    if (len - from + to + 1 > capacity) return false;
    std::memmove(record + start + to, record + start + from, len - start - from + 1);
    std::memcpy(record + start, replacement, to);
    return true;
}

void writeCheckDigits(char* frame, int len) {
    char digits[CHECK_DIGITS + 2];
    std::snprintf(digits, sizeof digits, "%02i", CalcolaMac(len, frame));
    frame[len] = digits[0];
    frame[len + 1] = digits[1];
    frame[len + 2] = '\0';
}

}  // namespace

std::size_t Ssa::framedLength(const std::string& record) {
    // The type as sendRecord reads it; an enciphered record widened as its frame widens it, on a
    // copy with room for the widening.
    char type[SsaLimits::kTypeMax + 1] = {0};
    getFieldCSV(1, record.c_str(), type, sizeof type);
    if (std::strcmp(type, SSA_TYPE_CIPHERED) != 0) return record.size();
    std::string framed = record;
    framed.resize(record.size() + std::strlen(CIPHERED_WIDENED) + 1, '\0');
    replaceHeadPlaceholder(&framed[0], framed.size(), CIPHERED_PLACEHOLDER, CIPHERED_WIDENED);
    return record.size() + strnlen(framed.data(), framed.size()) -
           strnlen(record.c_str(), record.size());
}

std::string Ssa::ruppOf(const char* src) {
    const std::size_t len = std::strlen(src);
    const std::size_t zeros = len < RUPP_DIGITS ? RUPP_DIGITS - len : 0;
    return RUPP_MARK + std::string(zeros, '0') + src;
}

int Ssa::CreateRUPP(const char* src, char* dst) {
    std::strcat(dst, ruppOf(src).c_str());
    return 1;
}

int Ssa::CreateRUPP(const char* src, char* dst, std::size_t capacity) {
    if (src == nullptr || dst == nullptr || capacity == 0) return 0;
    const std::string rupp = ruppOf(src);
    const std::size_t used = strnlen(dst, capacity);
    if (used == capacity || rupp.size() > capacity - 1 - used) return 0;
    copyBounded(dst + used, capacity - used, rupp.data(), rupp.size());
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
    if (!SsaCipher::identifierUsable(terminalId)) return 0;
    char key[SsaCipher::KEY_TEXT_SIZE];
    SsaCipher::messageKey(terminalId, key);
    const int head = static_cast<int>(std::strlen(type)) + CIPHER_HEAD_EXTRA;
    // out holds len + BLOCK bytes: the body padded to whole blocks always fits.
    return SsaCipher::encipher(msg, len, head, key, out, static_cast<std::size_t>(len) + BLOCK,
                               outLen);
}

int Ssa::DeCifraMsg(char* type, char* terminalId, unsigned char* frame, int frameLen,
                    unsigned char* out) {
    if (!SsaCipher::identifierUsable(terminalId)) return 0;
    const int typeLen = static_cast<int>(strnlen(type, SsaLimits::kTypeMax + 1));
    if (typeLen > SsaLimits::kTypeMax) return 0;
    const int head = typeLen + ANSWER_HEAD_EXTRA;
    if (frameLen - head - CHECK_DIGITS > SsaLimits::kAnswerBodyMax) return 0;
    if (frameLen < head + CHECK_DIGITS) {
        // Without a body: the head as far as it arrived, the bytes missing taken as zeros.
        copyHead(out, frame, frameLen < head ? (frameLen > 0 ? frameLen : 0) : head);
        out[head] = 0;
        return 1;
    }
    char key[SsaCipher::KEY_TEXT_SIZE];
    SsaCipher::messageKey(terminalId, key);
    return SsaCipher::decipher(frame, frameLen, head, key, out, SsaLimits::kAnswerTextBuffer);
}

bool Ssa::buildRequestFrame(char* work, char* type, char* terminalId, char* frame, int* frameLen) {
    std::memset(frame, 0, SsaLimits::kFrameBuffer);
    int len = 0;
    if (std::strcmp(type, SSA_TYPE_CIPHERED) == 0) {
        if (strnlen(work, SsaLimits::kRecordMax + 1) > SsaLimits::kRecordMax ||
            !replaceHeadPlaceholder(work, SsaLimits::kRecordMax + 1, CIPHERED_PLACEHOLDER,
                                    CIPHERED_WIDENED))
            return false;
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
        if (!replaceHeadPlaceholder(frame, SsaLimits::kFrameBuffer - CHECK_DIGITS,
                                    CLEAR_PLACEHOLDER, digits)) {
            return false;
        }
        // A head without the placeholder travels as it is.
        len = static_cast<int>(strnlen(frame, SsaLimits::kFrameBuffer - CHECK_DIGITS));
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
