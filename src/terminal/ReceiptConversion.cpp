// The conversion of a terminal's printer bytes into receipt text.
#include "terminal/ReceiptConversion.h"

namespace ReceiptConversion {

namespace {

constexpr std::size_t LAST_COLUMN = LINE_WIDTH - 1;
constexpr char LINE_FEED[] = "\n";
constexpr char BLANK_LINES[] = "\n\n\n\n";
constexpr char EURO_TEXT[] = "EUR";
constexpr std::size_t EURO_REPLACES = 2;  // characters written before the euro code
// A line feed code among the receipt's last bytes does not end a full line.
constexpr std::size_t TAIL_BYTES = 2;
constexpr int NO_PREVIOUS = -1;

struct Conversion {
    const unsigned char* bytes;
    std::size_t count;
    const Rules& rules;
    Output& out;
    std::size_t column;
    int previous;
};

bool appendText(Output& out, const char* text) {
    if (text == nullptr) return true;
    std::size_t n = 0;
    while (text[n] != '\0') ++n;
    return out.append(text, n);
}

// The next byte is a line feed code that lies before the receipt's last TAIL_BYTES bytes.
bool lineFeedFollows(const Conversion& c, std::size_t i) {
    return i + 1 + TAIL_BYTES < c.count && c.bytes[i + 1] == c.rules.codes.lineFeed;
}

// A printable byte: the 24th of a line ends it unless a line feed code follows at once.
bool convertPrintable(Conversion& c, std::size_t i) {
    const char ch = static_cast<char>(c.bytes[i]);
    if (c.column < LAST_COLUMN) {
        ++c.column;
        return c.out.append(&ch, 1);
    }
    if (lineFeedFollows(c, i)) return c.out.append(&ch, 1);
    c.column = 0;
    const char chunk[] = {ch, LINE_FEED[0]};
    return c.out.append(chunk, sizeof chunk);
}

bool lineEnd(Conversion& c, const char* text) {
    c.column = 0;
    return appendText(c.out, text);
}

bool convertByte(Conversion& c, std::size_t i) {
    const unsigned char byte = c.bytes[i];
    const ControlCodes& k = c.rules.codes;
    if (byte == k.lineFeed) return lineEnd(c, LINE_FEED);
    if (byte == k.bold) return c.previous == byte || appendText(c.out, c.rules.bold);
    if (byte == k.normal) return c.previous == byte || appendText(c.out, c.rules.normal);
    if (byte == k.blankLines) return lineEnd(c, BLANK_LINES);
    if (byte == 0x00 && c.rules.nulEndsLine) return lineEnd(c, LINE_FEED);
    if (byte == k.euro) return c.out.replaceEuro();
    return convertPrintable(c, i);
}

}  // namespace

bool convert(const unsigned char* bytes, std::size_t count, const Rules& rules, Output& out) {
    if (bytes == nullptr) return true;
    Conversion c{bytes, count, rules, out, 0, NO_PREVIOUS};
    for (std::size_t i = 0; i < count; ++i) {
        if (!convertByte(c, i)) return false;
        c.previous = bytes[i];
    }
    return true;
}

bool TextOutput::append(const char* chunk, std::size_t n) {
    text_.append(chunk, n);
    return true;
}

bool TextOutput::replaceEuro() {
    if (text_.size() - start_ >= EURO_REPLACES) text_.resize(text_.size() - EURO_REPLACES);
    text_.append(EURO_TEXT);
    return true;
}

}  // namespace ReceiptConversion
