// vantor's triple-DES message ciphers on the TnxDESImpl engine, with their HOST log lines.
#include "vantor/worker/MessageTdes.h"

#include <strings.h>

#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "base/Hex.h"
#include "config/IniRicariche.h"
#include "crypto/DesCore.h"
#include "crypto/TnxDES2.h"
#include "log/HostLogger.h"
#include "log/LogFormat.h"

namespace {

const char* const UNIT_TAG = "[funzioni]";
const char* const DECIPHER_FAILED = "Errore decifratura messaggio";
const size_t BLOCK = DesCore::kBlockBytes;
// Fewest digits that hold one block.
const size_t MIN_HEX = 2 * BLOCK;
// Bytes of the longest text DeCrypt takes.
const size_t TDES_MAX_BYTES = TDES_MAX_HEX / 2;

void warnFailed() {
    Log::Host::logWarn(std::string(DECIPHER_FAILED));
}

void logText(const char* functionTag, const char* format, const char* text) {
    Log::Host::logDebug(Log::format(format, UNIT_TAG, functionTag, text));
}

// A two-key triple-DES engine in ECB mode.
void setUpEngine(TnxDESImpl<0>& engine, const unsigned char* key1, const unsigned char* key2,
                 bool padding) {
    engine.TnxSetKey1(key1);
    engine.TnxSetKey2(key2);
    engine.TnxSetCBC(false);
    engine.TnxSetPadding(padding);
}

// Enciphers a non-empty msg into lower-case hexadecimal in out.
bool encipherToHex(const char* msg, const unsigned char* key1, const unsigned char* key2,
                   bool padding, char* out) {
    TnxDESImpl<0> engine;
    setUpEngine(engine, key1, key2, padding);
    if (!engine.TnxEncrypt(msg)) return false;
    const unsigned char* cryptogram = engine.TnxGetCryptogram();
    size_t size = static_cast<size_t>(engine.TnxGetCryptogramSize());
    Hex::encode(cryptogram, size, out);
    out[2 * size] = '\0';
    return true;
}

// Digits of an enciphered text that DeCrypt/DeCrypt_v2 can work on: at least one block, at
// most maxDigits, every whole pair hexadecimal. 0 when the text is refused.
size_t acceptedDigits(const char* hex, size_t maxDigits) {
    if (hex == nullptr) return 0;
    size_t digits = strnlen(hex, maxDigits + 1);
    if (digits < MIN_HEX || digits > maxDigits) return 0;
    if (!isHexDigits(hex, digits / 2 * 2)) return 0;
    return digits;
}

// Bytes of the whole blocks of a text of the given digits (an incomplete block is ignored).
size_t wholeBlockBytes(size_t digits) {
    return digits / 2 / BLOCK * BLOCK;
}

// The clear text into out up to its first zero byte, zeros after it, and a terminator right
// after its size.
void copyClear(const unsigned char* clear, size_t size, char* out) {
    size_t n = strnlen(reinterpret_cast<const char*>(clear), size);
    std::memcpy(out, clear, n);
    std::memset(out + n, 0, size - n + 1);
}

// True when hex is one of the enciphered working keys of the utility INI (either case), or
// when the configuration cannot tell: clear working keys must never reach the log.
bool mayBeWorkingKey(const char* hex) {
    try {
        std::string encKey = Ini::Ricariche::getEncKey();
        std::string encKeyGift = Ini::Ricariche::getEncKeyGift();
        return strcasecmp(hex, encKey.c_str()) == 0 || strcasecmp(hex, encKeyGift.c_str()) == 0;
    } catch (const std::exception&) {
        return true;
    }
}

}  // namespace

int Crypt(char* msg, unsigned char* key1, unsigned char* key2, char* out, bool padding) {
    if (msg == nullptr) return 0;
    logText("[Crypt]", "%s %s Cifro messaggio: %s", msg);
    if (strnlen(msg, TDES_MAX_PLAIN + 1) > static_cast<size_t>(TDES_MAX_PLAIN)) return 0;
    out[0] = '\0';
    if (msg[0] == '\0' || !encipherToHex(msg, key1, key2, padding, out)) {
        warnFailed();
        return 0;
    }
    logText("[Crypt]", "%s %s Msg cifrato: %s", out);
    return 1;
}

int Crypt_longMessage(const char* msg, unsigned char* key1, unsigned char* key2, char* out,
                      bool padding) {
    if (msg == nullptr) return 0;
    if (strnlen(msg, TDES_LONG_MAX_PLAIN + 1) > static_cast<size_t>(TDES_LONG_MAX_PLAIN)) return 0;
    out[0] = '\0';
    if (msg[0] == '\0') return 0;
    return encipherToHex(msg, key1, key2, padding, out) ? 1 : 0;
}

int DeCrypt(char* hex, unsigned char* key1, unsigned char* key2, char* out, bool padding) {
    logText("[DeCrypt]", "%s %s Decifro messaggio: %s", hex != nullptr ? hex : "");
    out[0] = '\0';
    size_t digits = acceptedDigits(hex, TDES_MAX_HEX);
    if (digits == 0) {
        warnFailed();
        return 0;
    }
    unsigned char bytes[TDES_MAX_BYTES] = {};
    hex_to_char(hex, reinterpret_cast<char*>(bytes));

    TnxDESImpl<0> engine;
    setUpEngine(engine, key1, key2, padding);
    if (!engine.TnxDecrypt(bytes, wholeBlockBytes(digits))) {
        warnFailed();
        return 0;
    }
    copyClear(engine.TnxGetPlainText(), static_cast<size_t>(engine.TnxGetPlainTextSize()), out);
    if (!mayBeWorkingKey(hex)) logText("[DeCrypt]", "%s %s Msg decifrato: %s", out);
    return 1;
}

int DeCrypt_v2(char* hex, unsigned char* key1, unsigned char* key2, char* out,
               unsigned long outSize, bool padding) {
    logText("[DeCrypt_v2]", "%s %s Decifro messaggio: %s", hex != nullptr ? hex : "");
    if (out == nullptr || outSize == 0) {
        warnFailed();
        return 0;
    }
    out[0] = '\0';
    size_t digits = hex != nullptr ? std::strlen(hex) : 0;
    size_t blockBytes = wholeBlockBytes(digits);
    // The clear text takes at most the whole blocks, and its terminator one more byte.
    if (acceptedDigits(hex, digits) == 0 || blockBytes >= outSize) {
        warnFailed();
        return 0;
    }
    std::vector<unsigned char> bytes(digits / 2 + 1, 0);
    hex_to_char(hex, reinterpret_cast<char*>(bytes.data()));

    TnxDESImpl<0> engine;
    setUpEngine(engine, key1, key2, padding);
    engine.TnxSetOutputBuffer(reinterpret_cast<unsigned char*>(out), outSize - 1);
    if (!engine.TnxDecrypt(bytes.data(), blockBytes)) {
        out[0] = '\0';
        warnFailed();
        return 0;
    }
    out[engine.TnxGetPlainTextSize()] = '\0';
    logText("[DeCrypt_v2]", "%s %s Msg decifrato: %s", out);
    return 1;
}

int Crypt_EMV(char* plain, char* hexKey, char* out) {
    return EnCryptDes(plain, hexKey, out);
}

int Crypt_EMV(char* plain, int len, char* hexKey, char* out) {
    return CryptDes(plain, len, hexKey, out);
}

int DeCrypt_EMV(char* hex, char* hexKey, char* out) {
    return DeCryptDES(hex, hexKey, out);
}
