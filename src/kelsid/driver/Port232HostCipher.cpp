// The SSA frames of the terminal driver's own link: the body cipher under the message key of a
// terminal identifier or under the BMP answer key, the hexadecimal helpers, the end of a frame
// (its length and check digits) and the terminal identifier made of version digits.
#include <cstdio>
#include <cstring>

#include "base/Hex.h"
#include "crypto/DesCore.h"
#include "crypto/KeyMaterial.h"
#include "hostlink/HostFrame.h"
#include "hostlink/SsaCipher.h"
#include "hostlink/SsaServer.h"
#include "kelsid/driver/Port232.h"

namespace {

constexpr int HEX_PER_BYTE = 2;
constexpr int BLOCK = DesCore::kBlockBytes;
constexpr int CHECK_DIGITS = static_cast<int>(Port232::HOST_CHECK_DIGITS);
constexpr std::size_t LENGTH_TEXT_SIZE = 12;  // "%03d" of any int (a frame length) and its NUL

// The header length of a frame type: strlen(type) + 22, or -1 for a type that is missing or
// longer than HOST_TYPE_MAX.
int headerLength(const char* type) {
    if (type == nullptr) return -1;
    const std::size_t n = strnlen(type, Port232::HOST_TYPE_MAX + 1);
    return n > Port232::HOST_TYPE_MAX ? -1 : static_cast<int>(n + Port232::HOST_HEAD_EXTRA);
}

// The answer's clear header and its body deciphered under hexKey, into out.
int decipherAnswer(const char* type, const char* terminalId, const unsigned char* answer,
                   int answerLen, const char* hexKey, unsigned char* out, std::size_t capacity) {
    const int head = headerLength(type);
    if (head < 0 || !SsaCipher::identifierUsable(terminalId)) return 0;
    return SsaCipher::decipher(answer, answerLen, head, hexKey, out, capacity);
}

}  // namespace

int Port232::CifraMsg(const char* type, const char* terminalId, const unsigned char* plain, int len,
                      unsigned char* out, std::size_t outCapacity, int* outLen) {
    const int head = headerLength(type);
    if (head < 0 || !SsaCipher::identifierUsable(terminalId) || len <= head) return 0;
    const int body = len - head;
    const int padding = body % BLOCK != 0 ? BLOCK - body % BLOCK : 0;
    // The three length digits cannot announce a frame of 1000 bytes or more.
    if (len + padding + CHECK_DIGITS >= HOST_FRAME_LIMIT) return 0;
    char key[SsaCipher::KEY_TEXT_SIZE];
    SsaCipher::messageKey(terminalId, key);
    return SsaCipher::encipher(plain, len, head, key, out, outCapacity, outLen);
}

int Port232::DeCifraMsg(const char* type, const char* terminalId, const unsigned char* answer,
                        int answerLen, unsigned char* out, std::size_t outCapacity) {
    if (!SsaCipher::identifierUsable(terminalId)) return 0;
    char key[SsaCipher::KEY_TEXT_SIZE];
    SsaCipher::messageKey(terminalId, key);
    return decipherAnswer(type, terminalId, answer, answerLen, key, out, outCapacity);
}

int Port232::DeCifraMsgBMP(const char* type, const char* terminalId, const unsigned char* answer,
                           int answerLen, unsigned char* out, std::size_t outCapacity) {
    return decipherAnswer(type, terminalId, answer, answerLen, KeyMaterial::BMP_ANSWER_KEY_HEX, out,
                          outCapacity);
}

int Port232::char_to_hex(const unsigned char* bytes, char* out, std::size_t outCapacity, int n) {
    if (bytes == nullptr || out == nullptr || n <= 0) return 0;
    const std::size_t digits = static_cast<std::size_t>(n) * HEX_PER_BYTE;
    if (digits > outCapacity) return 0;
    Hex::encode(bytes, static_cast<std::size_t>(n), out);
    return static_cast<int>(digits);
}

const unsigned char* Port232::hex_to_char1(char* hex, unsigned char* out, std::size_t outCapacity) {
    static const unsigned char empty[1] = {0};
    if (hex == nullptr || out == nullptr) return empty;
    if (std::strlen(hex) / HEX_PER_BYTE > outCapacity) return empty;
    return Hex::decodeLowering(hex, reinterpret_cast<char*>(out)) ? out : empty;
}

int Port232::finishFrame(const char* type, unsigned char* frame, int len, std::size_t capacity) {
    const int head = headerLength(type);
    if (head < 0 || frame == nullptr || len < head) return 0;
    const int total = len + CHECK_DIGITS;
    // The check digits and a NUL follow the len bytes.
    if (total >= HOST_FRAME_LIMIT || static_cast<std::size_t>(total) + 1 > capacity) return 0;
    char length[LENGTH_TEXT_SIZE];
    std::snprintf(length, sizeof length, "%03d", total);
    std::memcpy(frame + (head - HOST_HEAD_EXTRA) + HOST_LENGTH_OFFSET, length, HOST_LENGTH_DIGITS);
    char* text = reinterpret_cast<char*>(frame);
    HostFrame::checkDigitsOf(text, static_cast<std::size_t>(len), text + len);
    return total;
}

int Port232::CreateRUPP(const char* versionDigits, char* dst, std::size_t capacity) {
    return Server::Ssa::CreateRUPP(versionDigits, dst, capacity);
}
