// Sealing and opening of texts kept on disk, under the key pair of the enciphered log lines.
#include "log/SealedText.h"

#include <cstring>

#include "crypto/CryptoManager.h"
#include "crypto/KeyMaterial.h"
#include "log/CipherSeed.h"

namespace SealedText {

namespace {

constexpr std::size_t MARKER_CHARS = sizeof MARKER - 1;

// Keyed once; afterwards only read, so any thread may use it.
const Crypto::Manager& cipher() {
    static const Crypto::Manager* const keyed = [] {
        auto* manager = new Crypto::Manager(true);
        manager->setKeys(KeyMaterial::LOG_KEY1, KeyMaterial::LOG_KEY2);
        return manager;
    }();
    return *keyed;
}

}  // namespace

std::string seal(const std::string& clear) {
    std::string hex;
    if (!clear.empty() && clear[0] != '\0') {
        Log::seedInitialBlocks();
        cipher().encryptMessage(clear, true, hex);
    }
    return MARKER + hex;
}

bool isSealed(const std::string& text) {
    return text.compare(0, MARKER_CHARS, MARKER) == 0;
}

bool open(const std::string& sealed, std::string& clear) {
    clear.clear();
    if (!isSealed(sealed)) return false;
    if (sealed.size() == MARKER_CHARS) return true;
    return cipher().decryptChainedMessage(sealed.substr(MARKER_CHARS), clear);
}

}  // namespace SealedText
