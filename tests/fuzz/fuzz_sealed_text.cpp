// Fuzz target of the rows read back from the pending table: the input as a stored row is opened
// (a sealed row whose check fails or that does not decipher is refused, never read past its
// end) and read as the resend reads it (what it takes is a whole record, of a row sealed without
// a check a printable one, what it refuses leaves nothing); what opens seals and opens again to
// the same text; the input's own text, sealed, opens to it, and never once any one of its
// characters is changed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzHome.h"
#include "hostlink/SsaServer.h"
#include "hostlink/SsaStoredRow.h"
#include "log/SealedText.h"

namespace {

// Printable characters and the line ends of a receipt.
bool printable(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= ' ' && c <= '~') || c == '\n' || c == '\r'; });
}

void openRow(const std::string& row) {
    std::string clear;
    if (SealedText::open(row, clear)) {
        std::string again;
        fuzzsupport::require(SealedText::open(SealedText::seal(clear), again) && again == clear);
    } else {
        fuzzsupport::require(clear.empty());
    }
    std::string record;
    if (SsaStoredRow::read(row, record) == nullptr) {
        fuzzsupport::require(!record.empty() && record.back() == ';' &&
                             record.size() <=
                                 static_cast<std::size_t>(Server::SsaLimits::kRecordMax));
        fuzzsupport::require(!SealedText::isSealedWithoutCheck(row) || printable(record));
    } else {
        fuzzsupport::require(record.empty());
    }
}

// The sealed text of the input's text opens to it; with the character the input's first bytes
// pick changed, it opens to nothing.
void sealAndChange(const std::uint8_t* data, std::size_t size) {
    const std::string row(reinterpret_cast<const char*>(data), size);
    const std::string text = row.substr(0, row.find('\0'));
    const std::string sealed = SealedText::seal(text);
    std::string opened;
    fuzzsupport::require(SealedText::open(sealed, opened) && opened == text);
    if (size < 2) return;
    std::string changed = sealed;
    const std::size_t at = data[0] % changed.size();
    changed[at] = static_cast<char>(changed[at] ^ (1 + data[1] % 255));
    fuzzsupport::require(!SealedText::open(changed, opened) && opened.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    openRow(std::string(reinterpret_cast<const char*>(data), size));
    sealAndChange(data, size);
    return 0;
}
