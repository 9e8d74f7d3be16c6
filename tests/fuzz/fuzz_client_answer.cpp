// Fuzz target of the client libraries' text readers: whether an answer is sound and how many
// fields it holds (closed by its checksum right after its last ';', or the bare refusal), the
// fields of a server answer under both libraries' windows and separators (result, data field
// and its '|' parts), the whole-field copies over the whole answer, hexadecimal decoding (also
// of an answer's field), the lists of fields copied all or none, the masking of card numbers in the
// answer as it is logged (in clear and in hexadecimal), the KEY=VALUE scanner, the INI flags read
// from a file and the product-code mapping file.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/CardMask.h"
#include "client/common/ClientIni.h"
#include "client/common/ClientProfile.h"
#include "client/common/ClientText.h"
#include "fuzz/FuzzHome.h"

namespace {

// Fields a query answer is read for, and the most '|' parts of a data field.
constexpr int kMaxAnswerField = 8;
constexpr int kMaxDataPart = 17;
// Output sizes the libraries give the field reader: result, operation id, error text, receipt
// line, data field.
constexpr int kOutputSizes[] = {10, 21, 100, 4001, 50000};
constexpr int kDataFieldSize = 50000;
constexpr int kDataPartSize = 41;
constexpr int kDataField = 6;
// Values of the INI keys as the libraries bound them.
constexpr int kFlagMax = 3;
constexpr int kMappingMax = 9;
// A product code the mapping is looked up for, besides the answer's first field.
constexpr char kProductCode[] = "TIM10";
constexpr int kProductFieldSize = 513;
constexpr char kVersion[] = "1.0";
// Hexadecimal as a line shows it: two digits a character, back to back or parted by one space;
// the characters a text shows, and the high digit of the code of a decimal digit.
constexpr std::size_t kPair = 2;
constexpr std::size_t kSpacedPair = 3;
constexpr int kHexBase = 16;
constexpr int kFirstTextByte = 0x20;
constexpr int kLastTextByte = 0x7e;
constexpr char kDigitCodeHigh = '3';

// The answer as the libraries hold it: a terminated copy of exactly its bytes.
std::vector<char> terminated(const std::uint8_t* data, std::size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    return text;
}

void readFields(const char* answer, int window) {
    for (char sep : {';', '|'}) {
        for (int size : kOutputSizes) {
            std::vector<char> out(static_cast<std::size_t>(size), '\0');
            for (int n = 0; n <= kMaxAnswerField; ++n)
                client::getField(n, answer, out.data(), size, sep, window);
        }
    }
    // The data field, then its '|' parts, as the operation data queries split it.
    std::vector<char> data(kDataFieldSize, '\0');
    if (!client::getField(kDataField, answer, data.data(), kDataFieldSize, ';', window)) return;
    char part[kDataPartSize];
    for (int n = 1; n <= kMaxDataPart; ++n) {
        std::memset(part, 0, sizeof part);
        if (!client::getField(n, data.data(), part, sizeof part, '|', window)) break;
    }
}

// Fields copied whole or not at all, over the whole answer, and the outcome decoded from its
// hexadecimal field into an output of each size.
void readWholeFields(const char* answer) {
    for (char sep : {';', '|'}) {
        for (int size : kOutputSizes) {
            std::vector<char> out(static_cast<std::size_t>(size), '\0');
            for (int n = 0; n <= kMaxAnswerField; ++n)
                client::copyWholeField(n, answer, out.data(), size, sep);
        }
    }
    for (int size : kOutputSizes) {
        std::vector<char> out(static_cast<std::size_t>(size), '\0');
        client::decodeHexField(kDataField, answer, ';', out.data(), out.size() - 1);
    }
}

// Lists of fields copied all or none, as the queries with several outputs read them: a list
// the answer does not fill whole leaves every output as it was.
void readFieldLists(const char* answer) {
    constexpr char kUntouched = 'k';
    for (char sep : {';', '|'}) {
        for (int first = 0; first <= kMaxAnswerField; ++first) {
            std::vector<std::vector<char>> buffers;
            std::vector<client::Output> outputs;
            for (int size : kOutputSizes) {
                buffers.emplace_back(static_cast<std::size_t>(size), kUntouched);
                buffers.back().back() = '\0';
            }
            for (std::size_t i = 0; i < buffers.size(); ++i) {
                // One output cuts a longer field to fit, as the library's IdTransazione does.
                outputs.push_back({buffers[i].data(), static_cast<int>(buffers[i].size()), i == 1});
            }
            const client::FieldCopy copy =
                client::copyWholeFields(answer, sep, first, outputs.data(), outputs.size());
            if (copy == client::FieldCopy::Found) continue;
            for (const std::vector<char>& b : buffers)
                for (std::size_t i = 0; i + 1 < b.size(); ++i)
                    if (b[i] != kUntouched) __builtin_trap();
        }
    }
}

// Decimal digits, hexadecimal ones, and the characters a text shows (printable, tab, line ends).
bool isDecimal(char c) {
    return c >= '0' && c <= '9';
}

bool isHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool isTextByte(int byte) {
    return (byte >= kFirstTextByte && byte <= kLastTextByte) || byte == '\t' || byte == '\n' ||
           byte == '\r';
}

// Whether text[begin, end), a whole run of hexadecimal digits, is the hexadecimal of a text: it
// holds a letter and pairs whole, each pair the code of a character a text shows.
bool hexOfText(const char* text, std::size_t begin, std::size_t end) {
    if ((end - begin) % kPair != 0) return false;
    bool letter = false;
    for (std::size_t i = begin; i < end; ++i) letter = letter || !isDecimal(text[i]);
    for (std::size_t i = begin; letter && i < end; i += kPair) {
        const char pair[3] = {text[i], text[i + 1], '\0'};
        if (!isTextByte(static_cast<int>(std::strtol(pair, nullptr, kHexBase)))) return false;
    }
    return letter;
}

// Whether the two characters at at are the code of a decimal digit, in clear.
bool digitCode(const std::vector<char>& line, std::size_t at) {
    return line[at] == kDigitCodeHigh && isDecimal(line[at + 1]);
}

// The most codes of decimal digits in a row the line shows in clear: pairs back to back (from
// either digit) or lone pairs parted by one space.
std::size_t longestDigitCodes(const std::vector<char>& line, std::size_t length) {
    std::size_t longest = 0;
    for (std::size_t step : {kPair, kSpacedPair}) {
        for (std::size_t start = 0; start < step; ++start) {
            std::size_t codes = 0;
            for (std::size_t at = start; at + 1 < length; at += step) {
                const bool lone =
                    step == kPair || ((at == 0 || line[at - 1] == ' ') &&
                                      (at + kPair == length || line[at + kPair] == ' '));
                codes = lone && digitCode(line, at) ? codes + 1 : 0;
                if (codes > longest) longest = codes;
            }
        }
    }
    return longest;
}

// The answer as a log line masks it: only digits (hexadecimal ones too, for a card number in
// hexadecimal) change, each into the mask character; no run of decimal digits as long as a card
// number is left whole, but in the hexadecimal of a text, where it is codes of characters; and
// no codes of as many decimal digits in a row are left in clear.
void maskAsLogged(const std::vector<char>& answer) {
    std::vector<char> line(answer);
    const std::size_t length = std::strlen(line.data());
    CardMask::maskCardNumbers(line.data(), length);
    std::size_t run = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (line[i] != answer[i] && (!isHex(answer[i]) || line[i] != CardMask::kMaskChar))
            __builtin_trap();
        run = isDecimal(line[i]) ? run + 1 : 0;
        if (run < CardMask::kShortestCard) continue;
        std::size_t begin = i;
        while (begin > 0 && isHex(answer[begin - 1])) --begin;
        std::size_t end = i;
        while (end < length && isHex(answer[end])) ++end;
        if (!hexOfText(answer.data(), begin, end)) __builtin_trap();
    }
    if (longestDigitCodes(line, length) >= CardMask::kShortestCard) __builtin_trap();
}

void readIni(const char* dir, const client::ClientProfile& profile) {
    bool debugFile = false;
    bool iniRead = false;
    int mappingEnabled = 0;
    const client::ClientContext ctx{profile, dir, kVersion, debugFile, iniRead, &mappingEnabled};
    client::loadIniFlags(ctx);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& dir = fuzzsupport::home();
    std::vector<char> answer = terminated(data, size);
    // Only a sound answer is read by the operations; every reader must still bear any text.
    // A sound answer other than the bare refusal has its checksum right after a ';'.
    const int fields = client::answerFields(answer.data());
    const std::size_t length = std::strlen(answer.data());
    if (fields > 0 && (length < 3 || answer[length - 3] != ';')) __builtin_trap();
    maskAsLogged(answer);
    readFields(answer.data(), client::kVantorProfile.fieldWindow);
    readFields(answer.data(), client::kKelsidProfile.fieldWindow);
    readWholeFields(answer.data());
    readFieldLists(answer.data());

    std::vector<char> hex = terminated(data, size);
    std::vector<char> bytes(size / 2 + 1, '\0');
    client::hexToBytes(hex.data(), bytes.data());

    char flag[kFlagMax + 1] = {};
    client::scanKeyValue(answer.data(), "DEBUG", flag, kFlagMax);
    char mapping[kMappingMax + 1] = {};
    client::scanKeyValue(answer.data(), "COD_EAN_MAPPING", mapping, kMappingMax);

    // The same bytes as each library's INI and as the mapping file.
    fuzzsupport::writeHomeFile(client::kVantorProfile.iniNames[0], data, size);
    readIni(dir.c_str(), client::kVantorProfile);
    fuzzsupport::writeHomeFile(client::kKelsidProfile.iniNames[0], data, size);
    readIni(dir.c_str(), client::kKelsidProfile);
    fuzzsupport::writeHomeFile(client::kMappingFile, data, size);
    char mapped[kMappingMax + 1] = {};
    client::readMapping(dir.c_str(), kProductCode, mapped);
    char product[kProductFieldSize] = {};
    if (client::getField(1, answer.data(), product, sizeof product, ';',
                         client::kVantorProfile.fieldWindow)) {
        client::readMapping(dir.c_str(), product, mapped);
    }
    return 0;
}
