// Card numbers in a text bound for a log file: every card number, in one run of digits, in
// groups or in the hexadecimal of its characters, keeps its first and last digits and shows '*'
// in between.
#include "base/CardMask.h"

#include <array>

namespace CardMask {

namespace {

// The hexadecimal codes of a decimal digit ('0' to '9' are 0x30 to 0x39) and of the group
// separators (' ' is 0x20, '-' is 0x2d).
constexpr char kDigitCodeHigh = '3';
constexpr char kSeparatorCodeHigh = '2';
constexpr char kSpaceCodeLow = '0';
constexpr char kDashCodeLow = 'd';
constexpr char kDashCodeLowUpper = 'D';
// Two hexadecimal digits per character, and the one space a line may put between two pairs.
constexpr std::size_t kHexPair = 2;
constexpr char kPairGap = ' ';
// The fewest characters the codes of a card number's digits take.
constexpr std::size_t kShortestHexCard = kHexPair * kShortestCard;
// Every value a char takes.
constexpr std::size_t kCharValues = 256;
// A telephone number in international form starts so; a card number never does.
constexpr char kTelephonePrefix = '+';

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isSeparator(char c) {
    return c == ' ' || c == '-';
}

enum class Unit { Digit, Separator, Other };

// One way of reading the characters of a card number in a text: as they are (one character a
// unit) or as the hexadecimal of their codes (two digits a unit, pairs back to back or each
// parted from the next by one space).
class Reading {
  public:
    enum class Form { Decimal, Hex, SpacedHex };

    Reading(const char* text, std::size_t length, Form form)
        : text_(text), length_(length), form_(form) {}

    Form form() const { return form_; }

    Unit unitAt(std::size_t at) const {
        if (form_ == Form::Decimal) return decimalUnit(at);
        if (at + kHexPair > length_) return Unit::Other;
        // A spaced pair stands alone: a hexadecimal digit right after it makes it no pair.
        if (form_ == Form::SpacedHex && at + kHexPair < length_ && isHexDigit(text_[at + kHexPair]))
            return Unit::Other;
        return hexUnit(text_[at], text_[at + 1]);
    }

    // Where the unit after the one at at starts (past the text when none follows it).
    std::size_t next(std::size_t at) const {
        if (form_ == Form::Decimal) return at + 1;
        const std::size_t after = at + kHexPair;
        if (form_ == Form::Hex) return after;
        return after < length_ && text_[after] == kPairGap ? after + 1 : length_;
    }

    // The end of the unit at at (its last character included).
    std::size_t end(std::size_t at) const {
        return at + (form_ == Form::Decimal ? 1 : kHexPair);
    }

    // The characters a masked number shows '*' for: its digits, or its hexadecimal digits.
    bool maskable(char c) const { return form_ == Form::Decimal ? isDigit(c) : isHexDigit(c); }

  private:
    Unit decimalUnit(std::size_t at) const {
        if (at >= length_) return Unit::Other;
        if (isDigit(text_[at])) return Unit::Digit;
        return isSeparator(text_[at]) ? Unit::Separator : Unit::Other;
    }

    static Unit hexUnit(char high, char low) {
        if (high == kDigitCodeHigh && isDigit(low)) return Unit::Digit;
        const bool separator = high == kSeparatorCodeHigh &&
                               (low == kSpaceCodeLow || low == kDashCodeLow || low == kDashCodeLowUpper);
        return separator ? Unit::Separator : Unit::Other;
    }

    const char* text_;
    std::size_t length_;
    Form form_;
};

// Masks a run of length digits after its first kShownHead and before its last kShownTail.
void maskRun(char* run, std::size_t length) {
    for (std::size_t i = kShownHead; i + kShownTail < length; ++i) run[i] = kMaskChar;
}

// Masks the maskable characters of text[begin, end) after the first kShownHead of them and
// before the last kShownTail.
void maskSpan(char* text, std::size_t begin, std::size_t end, const Reading& reading) {
    std::size_t count = 0;
    for (std::size_t i = begin; i < end; ++i) count += reading.maskable(text[i]) ? 1 : 0;
    std::size_t seen = 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (!reading.maskable(text[i])) continue;
        if (seen >= kShownHead && seen + kShownTail < count) text[i] = kMaskChar;
        ++seen;
    }
}

// Reads the chain of groups that starts with the digit at begin, masking each group long
// enough to be a card number alone, and masks the chain as one card number when its groups
// make one (which covers all a group's mask would). Returns where the chain ends; adds the
// count of card numbers masked to masked.
std::size_t maskChain(char* text, const Reading& reading, std::size_t begin, std::size_t& masked) {
    std::size_t chainEnd = begin;
    std::size_t digits = 0;
    std::size_t groups = 0;
    std::size_t longGroups = 0;
    std::size_t at = begin;
    for (;;) {
        const std::size_t groupBegin = at;
        std::size_t groupDigits = 0;
        while (reading.unitAt(at) == Unit::Digit) {
            ++groupDigits;
            chainEnd = reading.end(at);
            at = reading.next(at);
        }
        if (groupDigits >= kShortestCard) {
            maskSpan(text, groupBegin, chainEnd, reading);
            ++longGroups;
        }
        digits += groupDigits;
        ++groups;
        if (reading.unitAt(at) != Unit::Separator) break;
        const std::size_t after = reading.next(at);
        if (reading.unitAt(after) != Unit::Digit) break;
        at = after;
    }
    const bool telephone = reading.form() == Reading::Form::Decimal && begin > 0 &&
                           text[begin - 1] == kTelephonePrefix;
    if (groups > 1 && digits >= kShortestCard && digits <= kLongestCard && !telephone) {
        maskSpan(text, begin, chainEnd, reading);
        ++masked;
    } else {
        masked += longGroups;
    }
    return chainEnd;
}

// The characters each form of a card number is written with: digits, space and dash; the
// digits of the codes of those, 'd' or 'D', and the space between pairs.
enum CharClass : unsigned char { kInDecimal = 1, kInHex = 2 };

constexpr std::array<unsigned char, kCharValues> charClasses() {
    std::array<unsigned char, kCharValues> classes{};
    for (char c = '0'; c <= '9'; ++c)
        classes[static_cast<unsigned char>(c)] = kInDecimal | kInHex;
    classes[static_cast<unsigned char>(' ')] = kInDecimal | kInHex;
    classes[static_cast<unsigned char>('-')] = kInDecimal;
    classes[static_cast<unsigned char>(kDashCodeLow)] = kInHex;
    classes[static_cast<unsigned char>(kDashCodeLowUpper)] = kInHex;
    return classes;
}

constexpr std::array<unsigned char, kCharValues> kCharClasses = charClasses();

bool inClass(char c, CharClass charClass) {
    return (kCharClasses[static_cast<unsigned char>(c)] & charClass) != 0;
}

// Calls maskIn(begin, end) on every stretch of at least shortest characters of charClass, and
// sums what it returns. Any such stretch holds the character shortest - 1 places after where
// the search stands: where that one is not of the class, the search moves past it unread.
template <typename MaskIn>
std::size_t maskStretches(const char* text, std::size_t length, CharClass charClass,
                          std::size_t shortest, MaskIn maskIn) {
    std::size_t masked = 0;
    std::size_t from = 0;  // text[from - 1], when there, is not of the class
    while (from + shortest <= length) {
        const std::size_t probe = from + shortest - 1;
        if (!inClass(text[probe], charClass)) {
            from = probe + 1;
            continue;
        }
        std::size_t begin = probe;
        while (begin > from && inClass(text[begin - 1], charClass)) --begin;
        std::size_t end = probe + 1;
        while (end < length && inClass(text[end], charClass)) ++end;
        if (end - begin >= shortest) masked += maskIn(begin, end);
        from = end;
    }
    return masked;
}

// The card numbers written as they are, in text[begin, end). A run that no separator joins to
// another is read on the spot (most runs are); only a chain of groups takes the longer road.
std::size_t maskDecimal(char* text, std::size_t begin, std::size_t end) {
    const Reading reading(text, end, Reading::Form::Decimal);
    std::size_t masked = 0;
    std::size_t i = begin;
    while (i < end) {
        if (!isDigit(text[i])) {
            ++i;
            continue;
        }
        std::size_t runEnd = i + 1;
        while (runEnd < end && isDigit(text[runEnd])) ++runEnd;
        if (runEnd + 1 < end && isSeparator(text[runEnd]) && isDigit(text[runEnd + 1])) {
            i = maskChain(text, reading, i, masked);
            continue;
        }
        if (runEnd - i >= kShortestCard) {
            maskRun(text + i, runEnd - i);
            ++masked;
        }
        i = runEnd;
    }
    return masked;
}

// How the pairs from at are written: spaced when the pair at at stands alone and a space and
// another lone pair follow it, else back to back.
Reading::Form hexFormAt(const char* text, std::size_t length, std::size_t at) {
    const bool aloneBefore = at == 0 || !isHexDigit(text[at - 1]);
    const std::size_t nextPair = at + kHexPair + 1;
    const bool spacedAfter = nextPair + kHexPair <= length && text[at + kHexPair] == kPairGap &&
                             isHexDigit(text[nextPair]) && isHexDigit(text[nextPair + 1]);
    return aloneBefore && spacedAfter ? Reading::Form::SpacedHex : Reading::Form::Hex;
}

// The card numbers written in hexadecimal in text[begin, end), a stretch of the characters
// they are written with: every chain that starts with the code of a digit early enough to
// hold the codes of the fewest digits before end.
std::size_t maskHex(char* text, std::size_t length, std::size_t begin, std::size_t end) {
    std::size_t masked = 0;
    std::size_t i = begin;
    while (i + kShortestHexCard <= end) {
        if (text[i] != kDigitCodeHigh || !isDigit(text[i + 1])) {
            ++i;
            continue;
        }
        const Reading reading(text, length, hexFormAt(text, length, i));
        i = maskChain(text, reading, i, masked);
    }
    return masked;
}

}  // namespace

std::size_t maskCardNumbers(char* text, std::size_t length) {
    if (text == nullptr) return 0;
    const std::size_t masked =
        maskStretches(text, length, kInDecimal, kShortestCard,
                      [text](std::size_t begin, std::size_t end) {
                          return maskDecimal(text, begin, end);
                      });
    return masked + maskStretches(text, length, kInHex, kShortestHexCard,
                                  [text, length](std::size_t begin, std::size_t end) {
                                      return maskHex(text, length, begin, end);
                                  });
}

}  // namespace CardMask
