// kelsid's reader and writer of the last terminal id (_termid.txt) and the last amount
// (_importo.txt) of the working directory.
#pragma once

#include <cstddef>

constexpr char DEFAULT_TERMID[] = "99999999";  // no usable _termid.txt
constexpr char DEFAULT_IMPORTO[] = "0";        // no usable _importo.txt
constexpr std::size_t TERMID_SIZE = 9;         // 8 characters and the terminator

// Reads _termid.txt (termid true) or _importo.txt into out (capacity characters): a file of 1
// to 1023 bytes gives its text (up to a NUL, at most capacity - 1 characters); a missing,
// empty or longer one gives the default. out is always terminated. Returns 1.
int LeggiTermidImporto(bool termid, char* out, std::size_t capacity);

// Replaces the whole content of the file name in the working directory with value.
void SalvaTermidImporto(const char* name, const char* value);
