// Text-level front of the triple-DES engine: enciphers texts into lower-case hexadecimal,
// deciphers hexadecimal back into texts, and unwraps enciphered working keys.
#pragma once

#include <memory>
#include <string>

#include "crypto/KeySizes.h"

struct TnxKeySchedules;

namespace Crypto {

// Version text of the cipher manager, "1.0.0.0".
extern const std::string _VERSION;  // NOLINT(bugprone-reserved-identifier): the programs' name

// Hexadecimal (either case) to bytes, zero bytes included. False, with out unchanged, on a
// non-hexadecimal character or an odd length; an empty text gives an empty out and true.
bool hexToChar(const std::string& hex, std::string& out);

// Holds two 8-byte DES keys, their key schedules (built when keyed) and a chaining choice.
// No lock: once keyed it is only read.
class Manager {
  public:
    // No keys yet: setKeys must follow before any enciphering or deciphering.
    explicit Manager(bool chained);

    // Unwraps encKeyHex (32 hexadecimal digits: triple-DES ECB, no padding, under the first
    // 8 characters of master1 and master2) into key1 (clear bytes 0-7) and key2 (bytes 8-15).
    // On failure prints "Errore configurazione chiavi di cifratura. master key=<encKeyHex>" and
    // throws std::runtime_error("ErroreChiave").
    Manager(const std::string& encKeyHex, const std::string& master1, const std::string& master2,
            bool chained);

    ~Manager();
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // The first 8 characters of each text become the keys (a shorter text is zero-filled).
    void setKeys(const std::string& key1, const std::string& key2);

    // Triple DES of plain (up to its first zero byte) with the object's chaining; out =
    // lower-case hexadecimal, beginning with the initial block in CBC. False, out empty, for
    // an empty text or a Manager without keys.
    bool encryptMessage(const std::string& plain, bool padding, std::string& out) const;

    // Triple-DES ECB deciphering of hex (either case); out = the plain text up to its first
    // zero byte. False, out empty, for an empty or invalid hexadecimal text, one that is not
    // a whole number of 8-byte blocks, or a Manager without keys.
    bool decryptMessage(const std::string& hex, bool padding, std::string& out) const;

    // Deciphers what a chained Manager's encryptMessage with padding wrote: triple DES in CBC
    // mode, the initial block first, count padding dropped; out = the plain text up to its first
    // zero byte. False, out empty, for an invalid hexadecimal text, one that is not a whole
    // number of 8-byte blocks or holds no block after the initial one, or a Manager without keys.
    bool decryptChainedMessage(const std::string& hex, std::string& out) const;

    const std::string& getVersion() const { return version; }

  private:
    bool encryptMessage_internal(const std::string& plain, const unsigned char* k1,
                                 const unsigned char* k2, bool padding, std::string& out) const;
    bool decryptMessage_internal(const std::string& hex, const unsigned char* k1,
                                 const unsigned char* k2, bool padding, std::string& out) const;
    // schedules, when not null, are those of k1 and k2; chained: CBC with the initial block
    // first, else ECB.
    static bool decryptBytes(const std::string& hex, const unsigned char* k1,
                             const unsigned char* k2, const TnxKeySchedules* schedules,
                             bool padding, bool chained, std::string& out);
    static void copyKey(const std::string& text, unsigned char* key);
    void prepareSchedules();

    std::string version;
    unsigned char key1[KeySizes::kDesKeyBytes + 1] = {};
    unsigned char key2[KeySizes::kDesKeyBytes + 1] = {};
    std::unique_ptr<TnxKeySchedules> schedules;
    bool keyed = false;
    bool cbc;
};

}  // namespace Crypto
