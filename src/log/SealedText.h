// Texts kept on disk enciphered under the key pair of the enciphered log lines: a stored
// notification record, which carries a full card number, is never written in clear. Each
// sealed text carries a keyed integrity check, so a text changed on disk is never taken for
// the one that was stored.
#pragma once

#include <string>

namespace SealedText {

// What a sealed text starts with. A clear record starts with its record type, letters and
// punctuation that never hold '~'; the hexadecimal after the marker never holds it either, so
// sealed texts written one after the other stay apart.
constexpr char MARKER[] = "~E1~";

// What closes a sealed text: CHECK_SEPARATOR and CHECK_DIGITS lower-case hexadecimal digits of
// the CMAC (two-key triple DES) of every character before the separator, under the check key
// pair. Texts sealed by earlier versions end with their hexadecimal: no check.
constexpr char CHECK_SEPARATOR[] = "~M";
constexpr std::size_t CHECK_DIGITS = 16;

// The check key pair: the triple-DES ECB encipherment of these two labels under the log key
// pair. The enciphering key itself never keys the check.
constexpr char CHECK_KEY_LABEL1[] = "SEALCHK1";
constexpr char CHECK_KEY_LABEL2[] = "SEALCHK2";

// What the enciphered text begins with in a text sealed with its check. A record never starts
// with it, so a text sealed with a check whose check was cut off does not pass for an earlier
// text without one.
constexpr char CHECKED_TAG[] = "~C~";

// MARKER, the lower-case hexadecimal of CHECKED_TAG and clear (up to its first zero byte)
// enciphered with triple DES in CBC mode under the log key pair, the initial block first, count
// padding, then the check.
std::string seal(const std::string& clear);

// True when text starts with MARKER.
bool isSealed(const std::string& text);

// True when text is sealed in the format of earlier versions: MARKER and the enciphered text,
// no check. Nothing but its deciphering vouches for what such a text opens to.
bool isSealedWithoutCheck(const std::string& text);

// How opening a stored text ended.
enum class Opening {
    Opened,         // clear holds the text that was sealed
    NotSealed,      // no MARKER: a text stored in clear
    CheckFailed,    // the check is wrong, damaged or missing where the text needs one
    NotDeciphered,  // the enciphered part does not decipher
};

// Opens a sealed text: with a check, only when it matches; without one (an earlier version's
// text), when it deciphers to a text without CHECKED_TAG. MARKER alone (an earlier version's
// empty text) gives an empty text. clear is empty unless Opened.
Opening openChecked(const std::string& sealed, std::string& clear);

// openChecked(sealed, clear) == Opening::Opened.
bool open(const std::string& sealed, std::string& clear);

// A short English text of why a stored text did not open ("integrity check failed", ...).
const char* describe(Opening opening);

}  // namespace SealedText
