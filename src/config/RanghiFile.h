// Replacement of the card-range file Ranghi.ini as a whole, shared by the links that receive
// a new card-range text.
#pragma once

#include <cstddef>
#include <string>

namespace RanghiFile {

enum class Outcome { Replaced, OpenFailed, WriteFailed };

// "<working directory>/Ranghi.ini".
std::string path();

// Writes the len bytes of text to a temporary file in the working directory and renames it over
// Ranghi.ini, so the file is either the old one or exactly text. OpenFailed / WriteFailed leave
// the old file in place.
Outcome replace(const char* text, std::size_t len);

// The log text of a replacement that failed ("" for Replaced).
const char* failureText(Outcome outcome);

}  // namespace RanghiFile
