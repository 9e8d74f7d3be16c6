// Bounded reading of an Ingenico-family answer frame (see IngenicoAnswer.h).
#include "kelsid/families/IngenicoAnswer.h"

#include <cstring>

#include "base/BoundedCopy.h"

namespace IngenicoAnswer {

namespace {

constexpr int DECIMAL = 10;
constexpr char MASK = '*';

}  // namespace

// A null pointer or a length of zero or less gives size 0, so bodyEnd() is 0 and every at(),
// text() and number() call reads nothing.
Frame::Frame(const char* bytes, int length)
    : data(bytes), size(bytes != nullptr && length > 0 ? static_cast<std::size_t>(length) : 0) {}

char Frame::at(std::size_t offset) const {
    return offset < bodyEnd() ? data[offset] : '\0';
}

std::size_t Frame::text(std::size_t offset, std::size_t width, char* out,
                        std::size_t capacity) const {
    if (out == nullptr || capacity == 0) return 0;
    std::size_t available = 0;
    if (offset < bodyEnd()) {
        available = bodyEnd() - offset;
        if (available > width) available = width;
        // strnlen stops at the first NUL inside the width, so a field with an embedded NUL is cut
        // there as well as at the ETX.
        available = strnlen(data + offset, available);
    }
    // An offset at or past the ETX passes "" with a count of 0, so out still receives an empty
    // string.
    return copyBounded(out, capacity, offset < bodyEnd() ? data + offset : "", available);
}

std::size_t Frame::number(std::size_t offset, std::size_t width) const {
    std::size_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const char c = at(offset + i);
        // at() yields '\0' past the ETX, which also ends the loop; for example "12a4" gives 12 and
        // "ab12" gives 0.
        if (c < '0' || c > '9') break;
        value = value * DECIMAL + static_cast<std::size_t>(c - '0');
    }
    return value;
}

std::string Frame::shown(bool maskCard) const {
    std::string text(data == nullptr ? "" : data, data == nullptr ? 0 : strnlen(data, size));
    if (!maskCard) return text;
    // With the header's offsets maskedEnd is 13 + 19 - 4 = 28: bytes 13 to 27 become '*' and 28 to
    // 31, the last four card characters, stay.
    const std::size_t maskedEnd = CARD_AT + CARD_WIDTH - CARD_SHOWN;
    for (std::size_t i = CARD_AT; i < maskedEnd && i < text.size(); ++i) text[i] = MASK;
    return text;
}

}  // namespace IngenicoAnswer
