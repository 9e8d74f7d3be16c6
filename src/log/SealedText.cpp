// Sealing and opening of texts kept on disk, under the key pair of the enciphered log lines,
// with their integrity check.
#include "log/SealedText.h"

#include <cstring>

#include "base/Hex.h"
#include "crypto/CryptoManager.h"
#include "crypto/KeyMaterial.h"
#include "crypto/TdesCmac.h"
#include "log/CipherSeed.h"

namespace SealedText {

namespace {

constexpr std::size_t MARKER_CHARS = sizeof MARKER - 1;
constexpr std::size_t SEPARATOR_CHARS = sizeof CHECK_SEPARATOR - 1;
constexpr std::size_t TAG_CHARS = sizeof CHECKED_TAG - 1;
constexpr char HEX_LOWER[] = "0123456789abcdef";

// Keyed once; afterwards only read, so any thread may use it.
const Crypto::Manager& cipher() {
    static const Crypto::Manager* const keyed = [] {
        auto* manager = new Crypto::Manager(true);
        manager->setKeys(KeyMaterial::LOG_KEY1, KeyMaterial::LOG_KEY2);
        return manager;
    }();
    return *keyed;
}

const TdesCmac::KeyPair& checkKey() {
    static const TdesCmac::KeyPair key = [] {
        TdesCmac::KeyPair logPair;
        std::memcpy(logPair.key1, KeyMaterial::LOG_KEY1, sizeof logPair.key1);
        std::memcpy(logPair.key2, KeyMaterial::LOG_KEY2, sizeof logPair.key2);
        return TdesCmac::derive(logPair, reinterpret_cast<const unsigned char*>(CHECK_KEY_LABEL1),
                                reinterpret_cast<const unsigned char*>(CHECK_KEY_LABEL2));
    }();
    return key;
}

// The check digits of the text before the separator.
std::string checkOf(const std::string& checked) {
    unsigned char mac[TdesCmac::kMacBytes];
    TdesCmac::compute(checkKey(), reinterpret_cast<const unsigned char*>(checked.data()),
                      checked.size(), mac);
    char digits[CHECK_DIGITS + 1] = {0};
    Hex::encode(mac, sizeof mac, digits);
    return digits;
}

// Compares every digit whatever the first difference, so that the time taken tells nothing.
bool sameCheck(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

bool startsWithTag(const std::string& text) {
    return text.compare(0, TAG_CHARS, CHECKED_TAG) == 0;
}

// A text sealed with its check: body is the enciphered part, check what follows the separator.
Opening openWithCheck(const std::string& sealed, std::size_t separatorAt, std::string& clear) {
    const std::string check = sealed.substr(separatorAt + SEPARATOR_CHARS);
    if (check.size() != CHECK_DIGITS || check.find_first_not_of(HEX_LOWER) != std::string::npos ||
        !sameCheck(check, checkOf(sealed.substr(0, separatorAt)))) {
        return Opening::CheckFailed;
    }
    const std::string body = sealed.substr(MARKER_CHARS, separatorAt - MARKER_CHARS);
    std::string tagged;
    if (!cipher().decryptChainedMessage(body, tagged) || !startsWithTag(tagged))
        return Opening::NotDeciphered;
    clear = tagged.substr(TAG_CHARS);
    return Opening::Opened;
}

// A text an earlier version sealed without a check.
Opening openWithoutCheck(const std::string& sealed, std::string& clear) {
    if (sealed.size() == MARKER_CHARS) return Opening::Opened;
    if (!cipher().decryptChainedMessage(sealed.substr(MARKER_CHARS), clear))
        return Opening::NotDeciphered;
    // Sealed with a check that is gone.
    if (startsWithTag(clear)) {
        clear.clear();
        return Opening::CheckFailed;
    }
    return Opening::Opened;
}

}  // namespace

std::string seal(const std::string& clear) {
    std::string hex;
    Log::seedInitialBlocks();
    cipher().encryptMessage(CHECKED_TAG + clear.substr(0, clear.find('\0')), true, hex);
    const std::string checked = MARKER + hex;
    return checked + CHECK_SEPARATOR + checkOf(checked);
}

bool isSealed(const std::string& text) {
    return text.compare(0, MARKER_CHARS, MARKER) == 0;
}

// The hexadecimal of the enciphered part never holds '~': the first one after the marker is the
// check's separator.
bool isSealedWithoutCheck(const std::string& text) {
    return isSealed(text) && text.find('~', MARKER_CHARS) == std::string::npos;
}

Opening openChecked(const std::string& sealed, std::string& clear) {
    clear.clear();
    if (!isSealed(sealed)) return Opening::NotSealed;
    if (isSealedWithoutCheck(sealed)) return openWithoutCheck(sealed, clear);
    const std::size_t separatorAt = sealed.find('~', MARKER_CHARS);
    if (sealed.compare(separatorAt, SEPARATOR_CHARS, CHECK_SEPARATOR) != 0)
        return Opening::CheckFailed;
    return openWithCheck(sealed, separatorAt, clear);
}

bool open(const std::string& sealed, std::string& clear) {
    return openChecked(sealed, clear) == Opening::Opened;
}

const char* describe(Opening opening) {
    switch (opening) {
        case Opening::Opened:
            return "opened";
        case Opening::NotSealed:
            return "not sealed";
        case Opening::CheckFailed:
            return "integrity check failed";
        case Opening::NotDeciphered:
            return "cannot be deciphered";
    }
    return "cannot be opened";
}

}  // namespace SealedText
