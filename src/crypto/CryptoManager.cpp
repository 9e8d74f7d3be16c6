// Text-level front of the triple-DES engine and the unwrapping of working keys.
#include "crypto/CryptoManager.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "base/Hex.h"
#include "crypto/TnxDES2.h"

namespace Crypto {

const std::string _VERSION = "1.0.0.0";

namespace {

// Length of one DES key. Each key buffer here holds this many bytes plus one more, which copyKey
// zeroes, so the buffer also ends as a C string.
constexpr std::size_t kKeyBytes = KeySizes::kDesKeyBytes;
constexpr char kKeyErrorText[] = "Errore configurazione chiavi di cifratura. master key=";
constexpr char kKeyErrorException[] = "ErroreChiave";

// Reports a key that cannot be unwrapped and never returns. It writes the fixed text, the
// enciphered key's hexadecimal and a newline to stdout. It flushes first, so the line is out even
// if the exception ends the process, then throws.
[[noreturn]] void keyError(const std::string& encKeyHex) {
    std::fputs(kKeyErrorText, stdout);
    std::fwrite(encKeyHex.data(), 1, encKeyHex.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    throw std::runtime_error(kKeyErrorException);
}

}  // namespace

bool hexToChar(const std::string& hex, std::string& out) {
    // Two digits make one byte, so an odd length is refused before any decoding is tried.
    if (hex.size() % 2 != 0) return false;
    // Decoding goes into a local buffer that is swapped into out only on success, so a failed
    // decode leaves out as it was. Example: "0a1b" gives the two bytes 0x0a and 0x1b.
    std::string bytes(hex.size() / 2, '\0');
    if (!Hex::decode(hex.data(), bytes.size(), reinterpret_cast<unsigned char*>(&bytes[0]))) {
        return false;
    }
    out.swap(bytes);
    return true;
}

// keyed stays false here, so every enciphering or deciphering call returns false until setKeys has
// run.
Manager::Manager(bool chained) : version(_VERSION), cbc(chained) {}

Manager::Manager(const std::string& encKeyHex, const std::string& master1,
                 const std::string& master2, bool chained)
    : version(_VERSION), cbc(chained) {
    // Each master text must supply at least 8 characters. copyKey then takes only the first 8 of
    // each.
    if (master1.size() < kKeyBytes || master2.size() < kKeyBytes) keyError(encKeyHex);
    unsigned char m1[kKeyBytes + 1] = {};
    unsigned char m2[kKeyBytes + 1] = {};
    copyKey(master1, m1);
    copyKey(master2, m2);
    // The clear key is 16 raw bytes: zero bytes are key bytes like any other.
    std::string clear;
    // Unwrapping passes null schedules because this object's schedules are not built yet, and they
    // would not belong to m1 and m2 anyway. It uses ECB without padding. A result shorter than the
    // 16 bytes split below is refused.
    if (!decryptBytes(encKeyHex, m1, m2, nullptr, false, false, clear) ||
        clear.size() < KeySizes::kKeyPairBytes) {
        keyError(encKeyHex);
    }
    // Clear bytes 0-7 become key1 and bytes 8-15 become key2. Any further bytes are ignored.
    std::memcpy(key1, clear.data(), kKeyBytes);
    std::memcpy(key2, clear.data() + kKeyBytes, kKeyBytes);
    // The schedules are built before keyed is set, so a keyed Manager always has them.
    prepareSchedules();
    keyed = true;
}

Manager::~Manager() = default;

void Manager::copyKey(const std::string& text, unsigned char* key) {
    // Clears the whole buffer, the extra byte included, then copies at most 8 characters. A
    // 5-character text leaves bytes 5-8 zero, and characters past the 8th are dropped.
    std::memset(key, 0, kKeyBytes + 1);
    text.copy(reinterpret_cast<char*>(key), kKeyBytes);
}

void Manager::setKeys(const std::string& k1, const std::string& k2) {
    copyKey(k1, key1);
    copyKey(k2, key2);
    prepareSchedules();
    keyed = true;
}

void Manager::prepareSchedules() {
    // The schedule object is allocated on the first keying and reused by later setKeys calls. It
    // is then rebuilt from the current key1 and key2.
    if (!schedules) schedules.reset(new TnxKeySchedules());
    TnxPrepareSchedules(key1, key2, *schedules);
}

bool Manager::encryptMessage(const std::string& plain, bool padding, std::string& out) const {
    if (!keyed) {
        out.clear();
        return false;
    }
    return encryptMessage_internal(plain, key1, key2, padding, out);
}

bool Manager::decryptMessage(const std::string& hex, bool padding, std::string& out) const {
    if (!keyed) {
        out.clear();
        return false;
    }
    return decryptMessage_internal(hex, key1, key2, padding, out);
}

bool Manager::decryptChainedMessage(const std::string& hex, std::string& out) const {
    // Always CBC with padding, whatever the object's cbc choice, with the object's prepared
    // schedules. Any failure clears out.
    if (!keyed || !decryptBytes(hex, key1, key2, schedules.get(), true, true, out)) {
        out.clear();
        return false;
    }
    // Deciphered blocks can end in zero bytes, so the text is cut at the first one. A plain text
    // with an inner zero byte therefore comes back shortened.
    const std::size_t end = out.find('\0');
    if (end != std::string::npos) out.resize(end);
    return true;
}

bool Manager::encryptMessage_internal(const std::string& plain, const unsigned char* k1,
                                      const unsigned char* k2, bool padding,
                                      std::string& out) const {
    out.clear();
    // An empty text fails with out already cleared. The engine receives c_str(), so only the bytes
    // before the first zero byte are enciphered.
    if (plain.empty()) return false;
    TnxDESImpl<0> engine;
    engine.TnxSetKey1(k1);
    engine.TnxSetKey2(k2);
    // Enciphering follows the object's chaining choice, while decryptMessage always deciphers in
    // ECB.
    engine.TnxSetCBC(cbc);
    engine.TnxSetPadding(padding);
    engine.TnxUseSchedules(schedules.get());
    if (!engine.TnxEncrypt(plain.c_str())) return false;
    Hex::encode(engine.TnxGetCryptogram(), static_cast<std::size_t>(engine.TnxGetCryptogramSize()),
                out);
    return true;
}

bool Manager::decryptBytes(const std::string& hex, const unsigned char* k1, const unsigned char* k2,
                           const TnxKeySchedules* prepared, bool padding, bool chained,
                           std::string& out) {
    out.clear();
    std::string data;
    // An empty text fails here, even though hexToChar would accept it.
    if (hex.empty() || !hexToChar(hex, data)) return false;
    TnxDESImpl<0> engine;
    engine.TnxSetKey1(k1);
    engine.TnxSetKey2(k2);
    engine.TnxSetCBC(chained);
    engine.TnxSetPadding(padding);
    engine.TnxUseSchedules(prepared);
    // The raw bytes go to the engine with their length, so zero bytes inside the cryptogram are
    // kept.
    if (!engine.TnxDecrypt(reinterpret_cast<const unsigned char*>(data.data()), data.size())) {
        return false;
    }
    // out keeps every deciphered byte, zeros included. The unwrapping constructor relies on this;
    // the text-returning callers cut at the first zero themselves.
    out.assign(reinterpret_cast<const char*>(engine.TnxGetPlainText()),
               engine.TnxGetPlainTextSize());
    return true;
}

bool Manager::decryptMessage_internal(const std::string& hex, const unsigned char* k1,
                                      const unsigned char* k2, bool padding,
                                      std::string& out) const {
    // Always ECB; padding is as the caller asked.
    if (!decryptBytes(hex, k1, k2, schedules.get(), padding, false, out)) return false;
    const std::size_t end = out.find('\0');
    if (end != std::string::npos) out.resize(end);
    return true;
}

}  // namespace Crypto
