// Fuzz target of the client libraries' text readers: whether an answer is sound and how many
// fields it holds (closed by its checksum right after its last ';', or the bare refusal), the
// fields of a server answer under both libraries' windows and separators (result, data field
// and its '|' parts), the whole-field copies over the whole answer, hexadecimal decoding (also
// of an answer's field), the lists of fields copied all or none, the masking of card numbers in the
// answer as it is logged, the KEY=VALUE scanner, the INI flags read from a file and the
// product-code mapping file.
#include <cctype>
#include <cstddef>
#include <cstdint>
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

// The answer as a log line masks it: only digits (hexadecimal ones too, for a card number in
// hexadecimal) change, each into the mask character, and no run of digits as long as a card
// number is left whole.
void maskAsLogged(const std::vector<char>& answer) {
    std::vector<char> line(answer);
    const std::size_t length = std::strlen(line.data());
    CardMask::maskCardNumbers(line.data(), length);
    std::size_t run = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const bool wasDigit = std::isxdigit(static_cast<unsigned char>(answer[i])) != 0;
        if (line[i] != answer[i] && (!wasDigit || line[i] != CardMask::kMaskChar)) __builtin_trap();
        run = line[i] >= '0' && line[i] <= '9' ? run + 1 : 0;
        if (run >= CardMask::kShortestCard) __builtin_trap();
    }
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
