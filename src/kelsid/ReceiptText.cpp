// Receipt conversion and failure texts (see ReceiptText.h).
#include "kelsid/ReceiptText.h"

#include <cstring>
#include <string>

namespace ReceiptText {

namespace {

constexpr ControlCodes INGENICO_CODES{0x7D, 0x7F, 0x7E, 0x1B, 0x80};
constexpr ControlCodes GEMALTO_CODES{0x0A, 0x14, 0x13, 0x0C, 0x80};

constexpr std::size_t LAST_COLUMN = LINE_WIDTH - 1;
constexpr char LINE_FEED[] = "\n";
constexpr char BLANK_LINES[] = "\n\n\n\n";
constexpr char EURO_TEXT[] = "EUR";
constexpr std::size_t EURO_REPLACES = 2;  // characters written before the euro code
// A line feed code among the receipt's last bytes does not end a full line.
constexpr std::size_t TAIL_BYTES = 2;
constexpr int NO_PREVIOUS = -1;

// The text appended to the caller's buffer: never at or past its last byte.
class Output {
  public:
    Output(char* buffer, std::size_t size, std::size_t used)
        : text(buffer), capacity(size), start(used), length(used) {}

    bool append(const char* chunk, std::size_t n) {
        if (n > capacity - 1 - length) return false;
        std::memcpy(text + length, chunk, n);
        length += n;
        text[length] = '\0';
        return true;
    }
    bool appendText(const char* chunk) {
        return chunk == nullptr || append(chunk, std::strlen(chunk));
    }
    // "EUR" in place of the last two characters of this conversion (after fewer, added).
    bool replaceEuro() {
        const std::size_t drop = length - start >= EURO_REPLACES ? EURO_REPLACES : 0;
        const std::size_t kept = length - drop;
        if (sizeof EURO_TEXT - 1 > capacity - 1 - kept) return false;
        length = kept;
        return append(EURO_TEXT, sizeof EURO_TEXT - 1);
    }

  private:
    char* text;
    std::size_t capacity;
    std::size_t start;
    std::size_t length;
};

struct Conversion {
    const unsigned char* bytes;
    std::size_t count;
    ControlCodes codes;
    const char* bold;
    const char* normal;
    Output& out;
    std::size_t column;
    int previous;
};

// The next byte is a line feed code that lies before the receipt's last TAIL_BYTES bytes.
bool lineFeedFollows(const Conversion& c, std::size_t i) {
    return i + 1 + TAIL_BYTES < c.count && c.bytes[i + 1] == c.codes.lineFeed;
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

bool convertByte(Conversion& c, std::size_t i) {
    const unsigned char byte = c.bytes[i];
    const ControlCodes& k = c.codes;
    if (byte == k.lineFeed) {
        c.column = 0;
        return c.out.appendText(LINE_FEED);
    }
    if (byte == k.bold) return c.previous == byte || c.out.appendText(c.bold);
    if (byte == k.normal) return c.previous == byte || c.out.appendText(c.normal);
    if (byte == k.blankLines) {
        c.column = 0;
        return c.out.appendText(BLANK_LINES);
    }
    if (byte == k.euro) return c.out.replaceEuro();
    return convertPrintable(c, i);
}

// Failure text of one operation: head, the message, middle, the message again.
struct ErrorLayout {
    int code;
    const char* head;
    const char* middle;
};

constexpr ErrorLayout ERROR_LAYOUTS[] = {
    {11, "00000000$$KO$", "$$\nTRANSAZIONE NON ESEGUITA\n\n"},  // merchant-server payment
    {-2, "KO$", "$$$$\nTRANSAZIONE NON ESEGUITA\n\n"},          // meal vouchers
    {-3, "KO$", "$$$$\nTRANSAZIONE NON ESEGUITA\n\n"},
    {-4, "KO$", "$$$$\nTRANSAZIONE NON ESEGUITA\n\n"},
    {-7, "KO$", "$$$$\nTRANSAZIONE NON ESEGUITA\n\n"},
    {-5, "KO-", "----\nTRANSAZIONE NON ESEGUITA\n\n"},  // advanced payment and reversal
    {-6, "KO-", "----\nTRANSAZIONE NON ESEGUITA\n\n"},
    {-105, "KO$0001$", "$$$$$$"},  // celiac vouchers
};
// Bytes of out cleared before the text is written.
constexpr std::size_t CLEARED_PREFIX = 8;

const ErrorLayout* errorLayout(int code) {
    for (const ErrorLayout& layout : ERROR_LAYOUTS) {
        if (layout.code == code) return &layout;
    }
    return nullptr;
}

}  // namespace

ControlCodes controlCodesFor(int terminalType) {
    return terminalType == GEMALTO_TERMINAL ? GEMALTO_CODES : INGENICO_CODES;
}

int EstraiScontrino(const char* receipt, std::size_t receiptLen, int terminalType, const char* bold,
                    const char* normal, char* out, std::size_t capacity) {
    if (out == nullptr || capacity == 0) return 0;
    const std::size_t used = strnlen(out, capacity);
    if (used == capacity) return 0;  // no terminator: nothing to append to
    if (receipt == nullptr) return 1;
    Output output(out, capacity, used);
    Conversion c{reinterpret_cast<const unsigned char*>(receipt),
                 strnlen(receipt, receiptLen),
                 controlCodesFor(terminalType),
                 bold,
                 normal,
                 output,
                 0,
                 NO_PREVIOUS};
    for (std::size_t i = 0; i < c.count; ++i) {
        if (!convertByte(c, i)) return 0;
        c.previous = c.bytes[i];
    }
    return 1;
}

int compilaMsgErroreGemOrv(const char* message, char* out, std::size_t capacity, int code) {
    if (out == nullptr || capacity == 0) return 0;
    std::memset(out, 0, capacity < CLEARED_PREFIX ? capacity : CLEARED_PREFIX);
    const ErrorLayout* layout = errorLayout(code);
    if (layout == nullptr) return 1;
    const std::string m = message != nullptr ? message : "";
    const std::string text = layout->head + m + layout->middle + m;
    if (text.size() > capacity - 1) return 0;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return 1;
}

}  // namespace ReceiptText
