// Card numbers in a text bound for a log file: the text is read in each form a card number may
// be written in, one finder finds the card numbers of every reading, and the characters of the
// text their middle digits were read from are masked.
#include "base/CardMask.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/Hex.h"

namespace CardMask {

namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
// A telephone number in international form follows '+' and has at most 15 digits.
constexpr char kTelephonePrefix = '+';
constexpr std::size_t kLongestTelephone = 15;
// The hexadecimal of a text: two digits a character, back to back or each pair parted from the
// next by one space.
constexpr std::size_t kHexPair = 2;
constexpr std::size_t kClearChar = 1;
constexpr char kPairGap = ' ';
constexpr std::size_t kSpacedPairStep = kHexPair + 1;
constexpr unsigned kHexBase = 16;
// The characters a text shows: the printable ones, tab and the line ends.
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kLastPrintable = 0x7e;
// What a reading holds for what it does not read: no character of a number.
constexpr char kUnread = '\0';

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isSeparator(char c) {
    return c == ' ' || c == '-';
}

// The characters of a chain of groups of digits.
bool isChainChar(char c) {
    return isDigit(c) || isSeparator(c) || c == kLineFeed || c == kCarriageReturn;
}

bool isHexDigit(char c) {
    return Hex::digitValue(c) >= 0;
}

bool isTextChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= kFirstPrintable && u <= kLastPrintable) || c == '\t' || c == kLineFeed ||
           c == kCarriageReturn;
}

// The characters a card number is written with in some form, and '+' that may come before it
// (inline: read for every character of every log line).
inline bool mayBeInNumber(char c) {
    return isHexDigit(c) || isChainChar(c) || c == kTelephonePrefix;
}

// The character the two hexadecimal digits at text + at encode.
char pairAt(const char* text, std::size_t at) {
    const auto code = Hex::digitValue(text[at]) * kHexBase + Hex::digitValue(text[at + 1]);
    return static_cast<char>(static_cast<unsigned char>(code));
}

// Where some characters of a reading were read in the text: from its character unit on, the
// first at at and each step characters after the one before.
struct Piece {
    std::size_t unit;
    std::size_t at;
    std::size_t step;
};

// The text read one way: the characters read, and where each was read, from width characters
// of the text (the character itself, or the two hexadecimal digits of its code).
struct Reading {
    std::size_t width;
    std::string chars;
    std::vector<Piece> pieces;

    char at(std::size_t unit) const { return unit < chars.size() ? chars[unit] : kUnread; }

    std::size_t textAt(std::size_t unit) const {
        const auto after =
            std::upper_bound(pieces.begin(), pieces.end(), unit,
                             [](std::size_t u, const Piece& piece) { return u < piece.unit; });
        const Piece& piece = *(after - 1);
        return piece.at + (unit - piece.unit) * piece.step;
    }

    // Adds text[begin, end) as it is.
    void addText(const char* text, std::size_t begin, std::size_t end) {
        if (begin == end) return;
        pieces.push_back({chars.size(), begin, kClearChar});
        chars.append(text + begin, end - begin);
    }

    // Adds the characters count pairs encode, the first at first and each step after the one
    // before, and one character read nowhere after them.
    void addPairs(const char* text, std::size_t first, std::size_t step, std::size_t count) {
        const std::size_t from = chars.size();
        pieces.push_back({from, first, step});
        chars.resize(from + count);
        for (std::size_t i = 0; i < count; ++i) chars[from + i] = pairAt(text, first + i * step);
        addUnread();
    }

    // Adds one character read nowhere, so that nothing added before or after it joins.
    void addUnread() {
        pieces.push_back({chars.size(), 0, 0});
        chars.push_back(kUnread);
    }
};

// Whether one of count pairs, the first at first and each step after the one before, holds a
// letter: they are then no digits of a number.
bool holdsLetter(const char* text, std::size_t first, std::size_t step, std::size_t count) {
    for (std::size_t at = first; at < first + count * step; at += step)
        if (!isDigit(text[at]) || !isDigit(text[at + 1])) return true;
    return false;
}

// Whether the count characters of a reading from its character first on are all characters a
// text shows.
bool showsText(const Reading& reading, std::size_t first, std::size_t count) {
    for (std::size_t unit = first; unit < first + count; ++unit)
        if (!isTextChar(reading.at(unit))) return false;
    return true;
}

std::size_t hexRunEnd(const char* text, std::size_t at, std::size_t end) {
    while (at < end && isHexDigit(text[at])) ++at;
    return at;
}

// Where a run or a line of pairs ends, and whether it is the hexadecimal of a text.
struct HexRead {
    std::size_t end;
    bool ofText;
};

// The two readings of text[begin, end): as it is, but for the hexadecimal of a text (one
// character read nowhere for each); and the characters its hexadecimal encodes, each run in
// both pairings and each line of pairs apart.
struct Readings {
    Reading clear{kClearChar, {}, {}};
    Reading hex{kHexPair, {}, {}};

    // Reads text[begin, end) in place of what the readings held.
    void read(const char* text, std::size_t begin, std::size_t end) {
        for (Reading* reading : {&clear, &hex}) {
            reading->chars.clear();
            reading->pieces.clear();
        }
        std::size_t clearFrom = begin;  // not yet added to the clear reading
        for (std::size_t at = begin; at < end;) {
            const std::size_t runEnd = hexRunEnd(text, at, end);
            if (runEnd == at) {
                ++at;
                continue;
            }
            const HexRead read =
                runEnd - at == kHexPair ? readPairLine(text, at, end) : readRun(text, at, runEnd);
            if (read.ofText) {
                clear.addText(text, clearFrom, at);
                clear.addUnread();
                clearFrom = read.end;
            }
            at = read.end;
        }
        clear.addText(text, clearFrom, end);
    }

  private:
    // The pairs from first on, each parted from the next by one space and lone (no hexadecimal
    // digit next to it): of a text when one holds a letter, or when they are as many as a card
    // number's digits and all encode characters a text shows.
    HexRead readPairLine(const char* text, std::size_t first, std::size_t end) {
        std::size_t pairs = 1;
        std::size_t lineEnd = first + kHexPair;
        while (lineEnd < end && text[lineEnd] == kPairGap &&
               hexRunEnd(text, lineEnd + 1, end) == lineEnd + 1 + kHexPair) {
            lineEnd += kSpacedPairStep;
            ++pairs;
        }
        const bool lettered = holdsLetter(text, first, kSpacedPairStep, pairs);
        if (pairs < kShortestCard) return {lineEnd, lettered};
        const std::size_t decoded = hex.chars.size();
        hex.addPairs(text, first, kSpacedPairStep, pairs);
        return {lineEnd, lettered || showsText(hex, decoded, pairs)};
    }

    // A run of other than two hexadecimal digits: of a text when it holds as many as a card
    // number's digits and a letter, pairs whole, and every pair encodes a character a text shows.
    HexRead readRun(const char* text, std::size_t begin, std::size_t end) {
        const std::size_t digits = end - begin;
        if (digits < kShortestCard) return {end, false};
        const std::size_t pairs = digits / kHexPair;
        const std::size_t decoded = hex.chars.size();
        hex.addPairs(text, begin, kHexPair, pairs);
        hex.addPairs(text, begin + 1, kHexPair, (digits - 1) / kHexPair);
        return {end, digits % kHexPair == 0 && holdsLetter(text, begin, kHexPair, pairs) &&
                         showsText(hex, decoded, pairs)};
    }
};

// Units [begin, end) of a reading.
struct Span {
    std::size_t begin;
    std::size_t end;
};

// A run of digits of a chain; afterBreak: a line end parts it from the run before.
struct Run {
    Span units;
    bool afterBreak;
    std::size_t digits() const { return units.end - units.begin; }
};

// Past the line end ("\n" or "\r\n") at i; i when there is none.
std::size_t pastLineEnd(const Reading& reading, std::size_t i) {
    if (reading.at(i) == kLineFeed) return i + 1;
    if (reading.at(i) == kCarriageReturn && reading.at(i + 1) == kLineFeed) return i + 2;
    return i;
}

// Reads into runs the chain whose first digit is at i: runs of digits, each parted from the next
// by one separator, one line end or both (either first). Returns where it ends: past its last
// digit.
std::size_t readChain(const Reading& reading, std::size_t i, std::vector<Run>& runs) {
    runs.clear();
    bool afterBreak = false;
    for (;;) {
        const std::size_t begin = i;
        while (isDigit(reading.at(i))) ++i;
        runs.push_back({{begin, i}, afterBreak});
        std::size_t next = pastLineEnd(reading, i);
        afterBreak = next != i;
        if (isSeparator(reading.at(next))) {
            const std::size_t afterSeparator = next + 1;
            next = afterBreak ? afterSeparator : pastLineEnd(reading, afterSeparator);
            afterBreak = afterBreak || next != afterSeparator;
        }
        if (next == i || !isDigit(reading.at(next))) return i;
        i = next;
    }
}

// What a digit adds to the Luhn sum of a number, place digits before its last: every second
// digit from the last is doubled and its two digits summed (kDoubled). The number passes when
// the sum is a multiple of ten.
constexpr unsigned kDecimalBase = 10;
constexpr unsigned kDoubled[kDecimalBase] = {0, 2, 4, 6, 8, 1, 3, 5, 7, 9};

unsigned luhnValue(char digit, std::size_t place) {
    const auto value = static_cast<unsigned>(digit - '0');
    return place % 2 == 1 ? kDoubled[value] : value;
}

// Adds to spans each stretch of whole runs of a chain, a card number's length, that passes the
// Luhn check: those that end with each run, read from it back.
void findLuhnStretches(const Reading& reading, const std::vector<Run>& runs,
                       std::vector<Span>& spans) {
    for (std::size_t last = 0; last < runs.size(); ++last) {
        std::size_t stretchDigits = 0;
        unsigned luhnSum = 0;
        for (std::size_t first = last + 1; first-- > 0;) {
            const Span units = runs[first].units;
            if (stretchDigits + runs[first].digits() > kLongestCard) break;
            for (std::size_t i = units.end; i-- > units.begin;)
                luhnSum += luhnValue(reading.at(i), stretchDigits++);
            if (stretchDigits >= kShortestCard && luhnSum % kDecimalBase == 0)
                spans.push_back({units.begin, runs[last].units.end});
        }
    }
}

// Adds to spans the card numbers of a chain (before: the character before it): its long runs;
// unless it is a telephone number, its lines of two or more runs a card number's length, and
// its stretches of whole runs a card number's length that pass the Luhn check.
void findInChain(const Reading& reading, const std::vector<Run>& runs, char before,
                 std::vector<Span>& spans) {
    std::size_t digits = 0;
    for (const Run& run : runs) {
        digits += run.digits();
        if (run.digits() >= kShortestCard) spans.push_back(run.units);
    }
    const bool telephone = before == kTelephonePrefix && digits <= kLongestTelephone;
    if (digits < kShortestCard || telephone) return;
    for (std::size_t first = 0, last = 0; first < runs.size(); first = last) {
        std::size_t lineDigits = 0;
        for (last = first; last < runs.size() && (last == first || !runs[last].afterBreak); ++last)
            lineDigits += runs[last].digits();
        if (last - first > 1 && lineDigits >= kShortestCard && lineDigits <= kLongestCard)
            spans.push_back({runs[first].units.begin, runs[last - 1].units.end});
    }
    // A chain of one line and no more digits than a card number is one already.
    const bool oneLine =
        std::none_of(runs.begin(), runs.end(), [](const Run& run) { return run.afterBreak; });
    if (!oneLine || digits > kLongestCard) findLuhnStretches(reading, runs, spans);
}

// The finder: adds to spans the card numbers of a reading.
void findCardNumbers(const Reading& reading, std::vector<Run>& runs, std::vector<Span>& spans) {
    for (std::size_t i = 0; i < reading.chars.size();) {
        // A chain of a card number's digits that starts by the character kShortestCard - 1
        // places on holds that character.
        if (!isChainChar(reading.at(i + kShortestCard - 1))) {
            i += kShortestCard;
            continue;
        }
        if (!isDigit(reading.at(i))) {
            ++i;
            continue;
        }
        const char before = i > 0 ? reading.at(i - 1) : kUnread;
        i = readChain(reading, i, runs);
        findInChain(reading, runs, before, spans);
    }
}

// Masks in text what the middle digits of the number at span were read from.
void maskNumber(char* text, const Reading& reading, Span span) {
    std::size_t digits = 0;
    for (std::size_t i = span.begin; i < span.end; ++i) digits += isDigit(reading.at(i)) ? 1 : 0;
    std::size_t seen = 0;
    for (std::size_t i = span.begin; i < span.end; ++i) {
        if (!isDigit(reading.at(i))) continue;
        if (seen >= kShownHead && seen + kShownTail < digits) {
            const std::size_t at = reading.textAt(i);
            for (std::size_t k = 0; k < reading.width; ++k) text[at + k] = kMaskChar;
        }
        ++seen;
    }
}

}  // namespace

void maskCardNumbers(char* text, std::size_t length) {
    if (text == nullptr) return;
    Readings readings;
    std::vector<Run> runs;
    std::vector<Span> spans;
    // A card number in any form lies in a stretch of at least kShortestCard characters it is
    // written with; one that starts by the character kShortestCard - 1 places on holds it.
    for (std::size_t from = 0; from + kShortestCard <= length;) {
        const std::size_t probe = from + kShortestCard - 1;
        if (!mayBeInNumber(text[probe])) {
            from = probe + 1;
            continue;
        }
        std::size_t begin = probe;
        while (begin > from && mayBeInNumber(text[begin - 1])) --begin;
        std::size_t end = probe + 1;
        while (end < length && mayBeInNumber(text[end])) ++end;
        if (end - begin >= kShortestCard) {
            readings.read(text, begin, end);
            for (const Reading* reading : {&readings.clear, &readings.hex}) {
                spans.clear();
                findCardNumbers(*reading, runs, spans);
                for (const Span& span : spans) maskNumber(text, *reading, span);
            }
        }
        from = end + 1;
    }
}

}  // namespace CardMask
