// kelsid's field and text functions over the callers' character buffers: fields of a
// separated text, trims, padding, case, the date stamp, label values and the totals lines of
// a closing receipt. None writes past the size it is given.
#pragma once

#include <cstddef>

namespace Kelsid {

// Field n (from 1) of the ';'-separated src into dst (dstLen characters), within the first
// 2000 characters of src: true when found whole. n <= 0: false, dst untouched; a missing
// field leaves dst empty; a field cut to dstLen - 1 characters is false.
bool getFieldCSV(int n, const char* src, char* dst, int dstLen);
// The same with the separator sep, within the first 1000 characters.
bool getFieldCSV(int n, const char* src, char* dst, int dstLen, char sep);

}  // namespace Kelsid

// Removes the leading characters equal to c, shifting the rest to the start; returns text.
char* ltrim(char* text, char c);
// As ltrim, but a text made only of c keeps one of them ("000" with '0' gives "0"); an empty
// text stays empty.
char* TrimLeft(char* text, char c);
// Copies src without its leading and trailing white space into dst (size characters), cut to
// size - 1 and terminated; returns the characters written. size 0: 0, nothing written. A source
// of white space only gives an empty dst and 1.
int trimwhitespace(char* dst, int size, const char* src);
// Puts pad characters in front of text (its buffer holds size characters) until it is width
// characters long; a text of width characters or more, or a width that does not fit size, is
// left as it is. Returns 1. The pad character is always a blank here.
int PadLeft(char* text, int width, char pad, std::size_t size);
// Copies src into dst (size characters, at most size - 1 written) with A to Z made lower
// case; writes no terminator (the caller clears dst).
void ConvertUpperToLower(const char* src, char* dst, std::size_t size);
// Local date and time as the 14 characters of "%Y%m%d%H%M%S", without terminator (out holds at
// least 14 characters).
void getDataOraYYYYMMDDHHMMSS(char* out);
// Finds label in text and takes the n characters after it into value (valueSize characters,
// terminated, cut to fit); text then holds what follows the first 24 characters from the label
// on (a receipt line), so the next call finds the next occurrence. The text is read in place,
// whatever its length. 0 when the label is absent or empty, nothing changed; else 1.
int GetValueFromString_V2(char* text, const char* label, char* value, int n, std::size_t valueSize);
// Appends the sums of the "Num. Pagamenti" and "Num. Storni" lines to receipt (size
// characters, at most 7999 used); returns 1.
int CustomizeChiusuraReceipt_AddNumTrans(char* receipt, int size);

// Replaces in place every occurrence of pattern in text (its buffer holds capacity characters)
// by replacement, left to right. A text longer than 1999 characters, an empty pattern, or a
// result that would not fit capacity - 1 characters: 0, text unchanged. Else 1.
int PelReplace(char* text, std::size_t capacity, const char* pattern, const char* replacement);
