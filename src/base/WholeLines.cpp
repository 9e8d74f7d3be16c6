// Bounding a receipt text to what its reader holds without cutting a line in two.
#include "base/WholeLines.h"

namespace WholeLines {

std::size_t keptWithin(const char* text, std::size_t length, std::size_t limit) {
    if (length <= limit) return length;
    if (text == nullptr) return 0;
    for (std::size_t end = limit; end > 0; --end) {
        if (text[end - 1] == kLineEnd) return end;
    }
    return limit;
}

}  // namespace WholeLines
