// Card numbers looked for in the log files of the test working directory as anyone holding the
// program reads them: the servers' enciphered lines deciphered with the log key pair every copy
// carries, the libraries' and bridges' lines as written; each text read in clear and as the
// characters its hexadecimal encodes. Header only; a test that includes it links OpenSSL::Crypto.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "support/day_log.h"
#include "support/test_home.h"

namespace testsupport {

// Card numbers the tests' receipts print: in one run, in groups, and one that "NUMERO CARTA "
// puts across the receipt's 24-column wrap.
constexpr char kRunCard[] = "4539578763621486";
constexpr char kGroupedCard[] = "5425 2334 3010 9903";
constexpr char kWrappedCard[] = "4024007103939509";

// The receipt lines that print them, amid a payment's other lines.
inline std::vector<std::string> cardReceiptLines() {
    return {"PAGAMENTO", std::string("CARTA ") + kRunCard, std::string("PAN ") + kGroupedCard,
            std::string("NUMERO CARTA ") + kWrappedCard, "IMPORTO EUR 12,50"};
}

// A masked card number keeps its first six digits: seven of its digits in a row show one of the
// digits it hides.
constexpr std::size_t kCardDigitsInARow = 7;

// What a scan of one log file found.
struct CardLogScan {
    std::string file;
    std::size_t enciphered = 0;  // entries of an enciphered level with a body
    std::size_t deciphered = 0;  // of those, the ones the log key pair opened
    // Each entry that shows a card's hidden digits, once per card: the card and where.
    std::vector<std::string> sightings;
};

// text without what may part the digits of one written number: blanks, dashes, line ends, also
// as a clear log line's escapes "\x0a" and "\x0d".
inline std::string withoutBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 4, "\\x0a") == 0 || text.compare(i, 4, "\\x0d") == 0) {
            i += 3;
            continue;
        }
        const char c = text[i];
        if (c != ' ' && c != '-' && c != '\r' && c != '\n') out += c;
    }
    return out;
}

inline int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// The characters text encodes in hexadecimal, either case: its blanks dropped (pairs parted by
// one blank join), each run of hexadecimal digits decoded from its first digit and from its
// second, the decoded runs parted by a blank.
inline std::string hexReading(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    std::string out;
    std::size_t at = 0;
    while (at < digits.size()) {
        std::size_t end = at;
        while (end < digits.size() && hexValue(digits[end]) >= 0) ++end;
        for (std::size_t from = at; from <= at + 1 && from + 1 < end; ++from) {
            for (std::size_t i = from; i + 1 < end; i += 2)
                out += static_cast<char>(hexValue(digits[i]) * 16 + hexValue(digits[i + 1]));
            out += ' ';
        }
        at = end + 1;
    }
    return out;
}

// Where text shows kCardDigitsInARow digits in a row of the card number written (in one run or
// in groups), in clear or in hexadecimal, whatever parts the digits of the number: a few
// characters of the reading around them; empty when it shows none.
inline std::string cardDigitsShown(const std::string& text, const std::string& written) {
    constexpr std::size_t kAround = 40;
    const std::string card = withoutBreaks(written);
    for (const std::string& reading : {withoutBreaks(text), withoutBreaks(hexReading(text))}) {
        for (std::size_t i = 0; i + kCardDigitsInARow <= card.size(); ++i) {
            const std::size_t at = reading.find(card.substr(i, kCardDigitsInARow));
            if (at == std::string::npos) continue;
            const std::size_t from = at > kAround ? at - kAround : 0;
            return reading.substr(from, kCardDigitsInARow + 2 * kAround);
        }
    }
    return "";
}

// Scans the log file at path for each of cards.
inline CardLogScan scanLogFile(const std::string& path, const std::vector<std::string>& cards) {
    CardLogScan scan;
    scan.file = std::filesystem::path(path).filename().string();
    for (const LogEntry& e : readLogEntries(path)) {
        const bool enciphered = e.letter == "V" || e.letter == "D" || e.letter == "I";
        if (enciphered && !e.body.empty()) ++scan.enciphered;
        if (e.deciphered) ++scan.deciphered;
        for (const std::string& card : cards) {
            const std::string shown = cardDigitsShown(e.body, card);
            if (!shown.empty()) scan.sightings.push_back(card + " in \"" + shown + "\"");
        }
    }
    return scan;
}

// Scans every log file of the working directory (names ending in ".log" or ".txt").
inline std::vector<CardLogScan> scanHomeLogs(const std::vector<std::string>& cards) {
    std::vector<CardLogScan> scans;
    for (const auto& entry : std::filesystem::directory_iterator(homeFile(""))) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".log" || ext == ".txt"))
            scans.push_back(scanLogFile(entry.path().string(), cards));
    }
    return scans;
}

// The scan of the day log whose name ends in suffix, or an empty scan named after suffix.
inline CardLogScan scanOf(const std::vector<CardLogScan>& scans, const std::string& suffix) {
    for (const CardLogScan& s : scans)
        if (s.file.size() >= suffix.size() &&
            s.file.compare(s.file.size() - suffix.size(), suffix.size(), suffix) == 0)
            return s;
    CardLogScan none;
    none.file = suffix;
    return none;
}

// The text of the log file of the working directory whose name ends in suffix ("" when none).
inline std::string homeLogText(const std::vector<CardLogScan>& scans, const std::string& suffix) {
    const CardLogScan scan = scanOf(scans, suffix);
    return scan.file == suffix ? std::string() : readFile(homeFile(scan.file));
}

// Scans every log file of the working directory for cards: every enciphered line deciphers and
// no line shows a card's hidden digits (a failure names the file and shows where); each log
// named by serverLogs (ends of names) holds deciphered lines, each named by otherLogs was
// written. The scans.
inline std::vector<CardLogScan> expectNoCardInAnyLog(const std::vector<std::string>& cards,
                                                     const std::vector<std::string>& serverLogs,
                                                     const std::vector<std::string>& otherLogs) {
    std::vector<CardLogScan> scans = scanHomeLogs(cards);
    for (const CardLogScan& scan : scans) {
        EXPECT_EQ(scan.deciphered, scan.enciphered) << scan.file;
        EXPECT_EQ(scan.sightings, std::vector<std::string>{}) << scan.file;
    }
    for (const std::string& log : serverLogs) EXPECT_GT(scanOf(scans, log).deciphered, 0u) << log;
    for (const std::string& log : otherLogs)
        EXPECT_NE(scanOf(scans, log).file, log) << log << " not written";
    return scans;
}

}  // namespace testsupport
