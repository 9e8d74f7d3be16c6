// Card numbers in a text bound for a log file: every card number, in one run of digits, in
// groups or in the hexadecimal of its characters, keeps its first and last digits and shows '*'
// in between.
#include "base/CardMask.h"

#include <array>
#include <vector>

namespace CardMask {

namespace {

// Two hexadecimal digits per character: back to back, or each pair parted from the next by one
// space as a line shows bytes.
constexpr std::size_t kHexPair = 2;
constexpr char kPairGap = ' ';
constexpr std::size_t kSpacedPairStep = kHexPair + 1;
constexpr unsigned kHexBase = 16;
// The fewest hexadecimal digits the codes of a card number's digits take.
constexpr std::size_t kShortestHexCard = kHexPair * kShortestCard;
// Digits back to back pair from the first digit of their run or from the second.
constexpr std::size_t kPairPhases = 2;
// A telephone number in international form starts so; a card number never does.
constexpr char kTelephonePrefix = '+';
// What a reading shows outside its stretch: no character of a card number.
constexpr char kOutside = '\0';

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isSeparator(char c) {
    return c == ' ' || c == '-';
}

bool isCardChar(char c) {
    return isDigit(c) || isSeparator(c);
}

// The value of every character as a hexadecimal digit (either case), kNoHexDigit for the
// others: looked up for every character of every log line.
constexpr unsigned char kNoHexDigit = 0xff;
constexpr std::size_t kCharValues = 256;
constexpr unsigned char kDecimalDigits = 10;

constexpr std::array<unsigned char, kCharValues> hexValues() {
    std::array<unsigned char, kCharValues> values{};
    for (auto& value : values) value = kNoHexDigit;
    for (unsigned char d = 0; d < kDecimalDigits; ++d) values['0' + d] = d;
    for (unsigned char d = 0; d < kHexBase - kDecimalDigits; ++d) {
        values['a' + d] = static_cast<unsigned char>(kDecimalDigits + d);
        values['A' + d] = static_cast<unsigned char>(kDecimalDigits + d);
    }
    return values;
}

constexpr std::array<unsigned char, kCharValues> kHexValues = hexValues();

unsigned hexValue(char c) {
    return kHexValues[static_cast<unsigned char>(c)];
}

bool isHexDigit(char c) {
    return hexValue(c) != kNoHexDigit;
}

// A stretch of the text read as characters: the characters it holds, or the characters its
// hexadecimal pairs encode. Unit u is the character at first + u * step (its pair starts
// there).
class Reading {
  public:
    static Reading asText(const char* text, std::size_t first, std::size_t count) {
        return Reading(text, first, 1, count, false);
    }
    static Reading asPairs(const char* text, std::size_t first, std::size_t step,
                           std::size_t count) {
        return Reading(text, first, step, count, true);
    }

    std::size_t size() const { return count_; }

    char at(std::size_t unit) const {
        if (unit >= count_) return kOutside;
        const char* p = text_ + first_ + unit * step_;
        if (!pairs_) return *p;
        const unsigned code = hexValue(p[0]) * kHexBase + hexValue(p[1]);
        return static_cast<char>(static_cast<unsigned char>(code));
    }

    // The character before unit: for a text, also the one before the stretch.
    char before(std::size_t unit) const {
        if (pairs_) return unit > 0 ? at(unit - 1) : kOutside;
        return first_ + unit > 0 ? text_[first_ + unit - 1] : kOutside;
    }

    // Masks in out the number at units [begin, end): its digits, or the hexadecimal digits of
    // its pairs, after the first kShownHead and before the last kShownTail. The separators
    // between groups and the spaces between pairs stay.
    void mask(char* out, std::size_t begin, std::size_t end) const {
        if (pairs_) {
            maskPairs(out, begin, end);
        } else {
            maskDigits(out, begin, end);
        }
    }

  private:
    Reading(const char* text, std::size_t first, std::size_t step, std::size_t count, bool pairs)
        : text_(text), first_(first), step_(step), count_(count), pairs_(pairs) {}

    void maskDigits(char* out, std::size_t begin, std::size_t end) const {
        std::size_t count = 0;
        for (std::size_t u = begin; u < end; ++u) count += isDigit(at(u)) ? 1 : 0;
        std::size_t seen = 0;
        for (std::size_t u = begin; u < end; ++u) {
            if (!isDigit(at(u))) continue;
            if (seen >= kShownHead && seen + kShownTail < count) out[first_ + u] = kMaskChar;
            ++seen;
        }
    }

    void maskPairs(char* out, std::size_t begin, std::size_t end) const {
        const std::size_t count = kHexPair * (end - begin);
        for (std::size_t seen = kShownHead; seen + kShownTail < count; ++seen) {
            const std::size_t unit = begin + seen / kHexPair;
            out[first_ + unit * step_ + seen % kHexPair] = kMaskChar;
        }
    }

    const char* text_;
    std::size_t first_;
    std::size_t step_;
    std::size_t count_;
    bool pairs_;
};

// The chain of groups of digits that starts with the digit at begin: where it ends (past its
// last digit), its digits and its groups. A group ends at anything but a digit; the chain goes
// on past one space or dash that a digit follows.
struct Chain {
    std::size_t end;
    std::size_t digits;
    std::size_t groups;
};

Chain readChain(const Reading& reading, std::size_t begin) {
    Chain chain{begin, 0, 0};
    std::size_t at = begin;
    for (;;) {
        const std::size_t groupBegin = at;
        while (isDigit(reading.at(at))) ++at;
        chain.digits += at - groupBegin;
        chain.end = at;
        ++chain.groups;
        if (!isSeparator(reading.at(at)) || !isDigit(reading.at(at + 1))) return chain;
        ++at;
    }
}

// Calls onNumber(begin, end) for each group of the chain at [begin, end) long enough to be a
// card number alone.
template <typename OnNumber>
void eachLongGroup(const Reading& reading, std::size_t begin, std::size_t end, OnNumber& onNumber) {
    std::size_t at = begin;
    while (at < end) {
        std::size_t groupEnd = at;
        while (groupEnd < end && isDigit(reading.at(groupEnd))) ++groupEnd;
        if (groupEnd - at >= kShortestCard) onNumber(at, groupEnd);
        at = groupEnd + 1;
    }
}

// The card numbers in the chain at begin: the whole chain when its groups make one (not after
// '+'), else each group long enough alone. Returns where the chain ends.
template <typename OnNumber>
std::size_t findInChain(const Reading& reading, std::size_t begin, OnNumber& onNumber) {
    const Chain chain = readChain(reading, begin);
    const bool telephone = reading.before(begin) == kTelephonePrefix;
    if (chain.groups > 1 && chain.digits >= kShortestCard && chain.digits <= kLongestCard &&
        !telephone) {
        onNumber(begin, chain.end);
    } else {
        eachLongGroup(reading, begin, chain.end, onNumber);
    }
    return chain.end;
}

// Calls onStretch(begin, end) for every stretch of at least kShortestCard of the units [0, size)
// for which inStretch holds. Any such stretch holds the unit kShortestCard - 1 places after
// where the search stands: where inStretch fails there, the search moves past it unread.
template <typename InStretch, typename OnStretch>
void eachStretch(std::size_t size, InStretch inStretch, OnStretch onStretch) {
    std::size_t from = 0;  // the unit before from, when there, is not in a stretch
    while (from + kShortestCard <= size) {
        const std::size_t probe = from + kShortestCard - 1;
        if (!inStretch(probe)) {
            from = probe + 1;
            continue;
        }
        std::size_t begin = probe;
        while (begin > from && inStretch(begin - 1)) --begin;
        std::size_t end = probe + 1;
        while (end < size && inStretch(end)) ++end;
        if (end - begin >= kShortestCard) onStretch(begin, end);
        from = end;
    }
}

// Calls onNumber(begin, end) for the units of every card number the reading holds: each lies in
// a stretch of at least kShortestCard digits and separators.
template <typename OnNumber>
void findCardNumbers(const Reading& reading, OnNumber onNumber) {
    eachStretch(
        reading.size(), [&reading](std::size_t unit) { return isCardChar(reading.at(unit)); },
        [&reading, &onNumber](std::size_t begin, std::size_t end) {
            for (std::size_t at = begin; at < end;)
                at = isDigit(reading.at(at)) ? findInChain(reading, at, onNumber) : at + 1;
        });
}

std::size_t hexRunEnd(const char* text, std::size_t length, std::size_t at) {
    while (at < length && isHexDigit(text[at])) ++at;
    return at;
}

// A line of lone pairs (two hexadecimal digits between characters that are none), each parted
// from the next by one space.
struct PairLine {
    std::size_t end;  // past its last pair
    std::size_t pairs;
    bool lettered;  // a pair holds a letter: the line is no group of decimal digits
};

PairLine readPairLine(const char* text, std::size_t length, std::size_t first) {
    PairLine line{first, 0, false};
    for (std::size_t at = first;; at += kSpacedPairStep) {
        ++line.pairs;
        line.lettered = line.lettered || !isDigit(text[at]) || !isDigit(text[at + 1]);
        line.end = at + kHexPair;
        const std::size_t next = line.end + 1;
        if (line.end >= length || text[line.end] != kPairGap ||
            hexRunEnd(text, length, next) != next + kHexPair)
            return line;
    }
}

// Walks the runs of hexadecimal digits of text[from, length): onLine(first, line) for each line
// of lone pairs, onRun(begin, end) for each longer run.
template <typename OnLine, typename OnRun>
void walkHexRuns(const char* text, std::size_t from, std::size_t length, OnLine onLine,
                 OnRun onRun) {
    std::size_t at = from;
    while (at < length) {
        if (!isHexDigit(text[at])) {
            ++at;
            continue;
        }
        const std::size_t runEnd = hexRunEnd(text, length, at);
        if (runEnd - at == kHexPair) {
            const PairLine line = readPairLine(text, length, at);
            onLine(at, line);
            at = line.end;
            continue;
        }
        if (runEnd - at > kHexPair) onRun(at, runEnd);
        at = runEnd;
    }
}

// A card number found in the characters some hexadecimal pairs encode.
struct HexNumber {
    Reading reading;
    std::size_t begin;
    std::size_t end;
};

// The characters a text shows: the printable ones, tab and the line ends.
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kLastPrintable = 0x7e;

bool isTextChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= kFirstPrintable && u <= kLastPrintable) || c == '\t' || c == '\n' || c == '\r';
}

// Whether the run of hexadecimal digits text[begin, end) is the hexadecimal of a text, its
// decimal digits no number: it is long enough to hold a card number's digits, holds a letter,
// pairs whole and every pair encodes a character a text shows.
bool encodesText(const char* text, std::size_t begin, std::size_t end) {
    if (end - begin < kShortestCard || (end - begin) % kHexPair != 0) return false;
    bool letter = false;
    for (std::size_t at = begin; at < end; at += kHexPair) {
        const unsigned high = hexValue(text[at]);
        const unsigned low = hexValue(text[at + 1]);
        if (!isTextChar(static_cast<char>(high * kHexBase + low))) return false;
        letter = letter || high >= kDecimalDigits || low >= kDecimalDigits;
    }
    return letter;
}

// The card numbers of one stretch of hexadecimal digits, spaces and dashes, text[begin, end).
// Those in hexadecimal are found in the characters every pair encodes (a long run paired from
// its first digit and from its second, a long line of lone pairs) and added to hexNumbers, to be
// masked once the whole text is read; those written as they are are masked at once, everywhere
// but in the hexadecimal of a text: a line of pairs that holds a letter (its pairs of digits
// are no groups of a number) and a run that encodes a text (its digits are no run of a number).
// The decimal ones masked so lie before every run read after them.
class StretchMasker {
  public:
    StretchMasker(char* text, std::size_t begin, std::vector<HexNumber>& hexNumbers)
        : text_(text), from_(begin), hexNumbers_(hexNumbers) {}

    // Returns the count of the card numbers written as they are.
    std::size_t mask(std::size_t end) {
        walkHexRuns(
            text_, from_, end,
            [this](std::size_t first, const PairLine& line) {
                if (line.pairs >= kShortestCard)
                    findHex(Reading::asPairs(text_, first, kSpacedPairStep, line.pairs));
                if (line.lettered) skip(first, line.end);
            },
            [this](std::size_t begin, std::size_t runEnd) {
                for (std::size_t phase = 0;
                     runEnd - begin >= kShortestHexCard && phase < kPairPhases; ++phase)
                    findHex(Reading::asPairs(text_, begin + phase, kHexPair,
                                             (runEnd - begin - phase) / kHexPair));
                if (encodesText(text_, begin, runEnd)) skip(begin, runEnd);
            });
        maskDecimalUpTo(end);
        return masked_;
    }

  private:
    void findHex(const Reading& reading) {
        findCardNumbers(reading, [this, &reading](std::size_t begin, std::size_t end) {
            hexNumbers_.push_back({reading, begin, end});
        });
    }

    void maskDecimalUpTo(std::size_t end) {
        const Reading reading = Reading::asText(text_, from_, end - from_);
        findCardNumbers(reading, [this, &reading](std::size_t begin, std::size_t numberEnd) {
            reading.mask(text_, begin, numberEnd);
            ++masked_;
        });
    }

    void skip(std::size_t begin, std::size_t end) {
        maskDecimalUpTo(begin);
        from_ = end;
    }

    char* text_;
    std::size_t from_;  // where the text not yet read as decimal starts
    std::vector<HexNumber>& hexNumbers_;
    std::size_t masked_ = 0;
};

// The characters a card number is written with in any form: hexadecimal digits, spaces and
// dashes.
bool inAnyForm(char c) {
    return isHexDigit(c) || isSeparator(c);
}

// Calls maskIn(begin, end) on every stretch of at least kShortestCard characters inAnyForm, and
// sums what it returns.
template <typename MaskIn>
std::size_t maskStretches(const char* text, std::size_t length, MaskIn maskIn) {
    std::size_t masked = 0;
    eachStretch(
        length, [text](std::size_t at) { return inAnyForm(text[at]); },
        [&masked, &maskIn](std::size_t begin, std::size_t end) { masked += maskIn(begin, end); });
    return masked;
}

}  // namespace

std::size_t maskCardNumbers(char* text, std::size_t length) {
    if (text == nullptr) return 0;
    // Every form is read in the text as given: the numbers in hexadecimal are found before the
    // decimal ones around them are masked, and masked last, so neither hides a number from the
    // other.
    std::vector<HexNumber> hexNumbers;
    const std::size_t masked =
        maskStretches(text, length, [text, &hexNumbers](std::size_t begin, std::size_t end) {
            return StretchMasker(text, begin, hexNumbers).mask(end);
        });
    for (const HexNumber& number : hexNumbers) number.reading.mask(text, number.begin, number.end);
    return masked + hexNumbers.size();
}

}  // namespace CardMask
