// The conversion of a terminal's printer bytes into the cash register's receipt text: control
// codes for line ends, bold and normal print, blank lines and the euro sign, and lines of at most
// 24 receipt characters. Both servers convert with it; where they differ is a rule parameter.
#pragma once

#include <cstddef>
#include <string>

namespace ReceiptConversion {

// Characters of a receipt line.
constexpr std::size_t LINE_WIDTH = 24;

// One-byte control codes of a terminal's receipt.
struct ControlCodes {
    unsigned char lineFeed;
    unsigned char bold;
    unsigned char normal;
    unsigned char blankLines;
    unsigned char euro;
};
constexpr ControlCodes INGENICO_CODES{0x7D, 0x7F, 0x7E, 0x1B, 0x80};
constexpr ControlCodes GEMALTO_CODES{0x0A, 0x14, 0x13, 0x0C, 0x80};

// Where the converted text goes. Each call is false when the text does not fit.
class Output {
  public:
    virtual ~Output() = default;
    virtual bool append(const char* chunk, std::size_t n) = 0;
    // "EUR" in place of the last two characters this conversion wrote (after fewer, added).
    virtual bool replaceEuro() = 0;
};

struct Rules {
    ControlCodes codes;
    const char* bold;    // inserted for the bold code (a repeated code once); null: nothing
    const char* normal;  // the same for the normal code
    bool nulEndsLine;    // a 0x00 byte is a line end (else the caller ends the receipt there)
};

// Converts count bytes: a line feed code ends the line, bold and normal codes insert their
// markers, the blank-lines code four line feeds, the euro code "EUR" in place of the two
// characters before it, and a line is broken after its 24th character unless a line feed code
// follows at once (one that stands among the last two bytes does not count). false at the first
// byte whose text did not fit.
bool convert(const unsigned char* bytes, std::size_t count, const Rules& rules, Output& out);

// An output into a text without bound (the input bounds it).
class TextOutput final : public Output {
  public:
    explicit TextOutput(std::string& text) : text_(text), start_(text.size()) {}
    bool append(const char* chunk, std::size_t n) override;
    bool replaceEuro() override;

  private:
    std::string& text_;
    std::size_t start_;
};

}  // namespace ReceiptConversion
