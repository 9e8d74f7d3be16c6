// Texts kept on disk enciphered under the key pair of the enciphered log lines: a stored
// notification record, which carries a full card number, is never written in clear.
#pragma once

#include <string>

namespace SealedText {

// What a sealed text starts with. A clear record starts with its record type, letters and
// punctuation that never hold '~'; the hexadecimal after the marker never holds it either, so
// sealed texts written one after the other stay apart.
constexpr char MARKER[] = "~E1~";

// MARKER followed by the lower-case hexadecimal of clear (up to its first zero byte) enciphered
// with triple DES in CBC mode under the log key pair, the initial block first, count padding.
// An empty clear text gives MARKER alone.
std::string seal(const std::string& clear);

// True when text starts with MARKER.
bool isSealed(const std::string& text);

// The clear text of a sealed text. False, clear empty, for a text without MARKER or whose rest
// does not decipher; MARKER alone gives an empty text and true.
bool open(const std::string& sealed, std::string& clear);

}  // namespace SealedText
