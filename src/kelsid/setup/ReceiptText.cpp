// Receipt conversion and failure texts (see ReceiptText.h).
#include "kelsid/setup/ReceiptText.h"

#include <cstring>
#include <string>

namespace ReceiptText {

namespace {

constexpr std::size_t EURO_REPLACES = 2;  // characters written before the euro code
constexpr char EURO_TEXT[] = "EUR";

// The text appended to the caller's buffer: never at or past its last byte.
class Output final : public ReceiptConversion::Output {
  public:
    Output(char* buffer, std::size_t size, std::size_t used)
        : text(buffer), capacity(size), start(used), length(used) {}

    bool append(const char* chunk, std::size_t n) override {
        if (n > capacity - 1 - length) return false;
        std::memcpy(text + length, chunk, n);
        length += n;
        text[length] = '\0';
        return true;
    }
    bool replaceEuro() override {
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
    return terminalType == GEMALTO_TERMINAL ? ReceiptConversion::GEMALTO_CODES
                                            : ReceiptConversion::INGENICO_CODES;
}

int EstraiScontrino(const char* receipt, std::size_t receiptLen, int terminalType, const char* bold,
                    const char* normal, char* out, std::size_t capacity) {
    if (out == nullptr || capacity == 0) return 0;
    const std::size_t used = strnlen(out, capacity);
    if (used == capacity) return 0;  // no terminator: nothing to append to
    if (receipt == nullptr) return 1;
    Output output(out, capacity, used);
    // A NUL ends kelsid's receipt.
    const ReceiptConversion::Rules rules{controlCodesFor(terminalType), bold, normal, false};
    if (!ReceiptConversion::convert(reinterpret_cast<const unsigned char*>(receipt),
                                    strnlen(receipt, receiptLen), rules, output))
        return 0;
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
