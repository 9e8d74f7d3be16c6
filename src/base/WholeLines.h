// Bounding a receipt text to what its reader holds without cutting a line in two.
#pragma once

#include <cstddef>

namespace WholeLines {

constexpr char kLineEnd = '\n';

// How many of the first length characters of text to keep within limit: all of them when they
// fit; otherwise up to the last line end within limit (that line end kept), or limit itself
// when no line ends there (a text of one long line is cut where its reader stops).
std::size_t keptWithin(const char* text, std::size_t length, std::size_t limit);

}  // namespace WholeLines
