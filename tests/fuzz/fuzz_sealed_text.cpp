// Fuzz target of the sealed texts read back from the pending table: the input as a stored row
// is opened (a sealed row that does not decipher is refused, never read past its end); what
// opens seals and opens again to the same text, and the input's own text, sealed, opens to it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzHome.h"
#include "log/SealedText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string row(reinterpret_cast<const char*>(data), size);
    std::string clear;
    if (SealedText::open(row, clear)) {
        std::string again;
        fuzzsupport::require(SealedText::open(SealedText::seal(clear), again) && again == clear);
    } else {
        fuzzsupport::require(clear.empty());
    }
    // A record is a text: it ends at its first zero byte.
    const std::string text = row.substr(0, row.find('\0'));
    std::string opened;
    fuzzsupport::require(SealedText::open(SealedText::seal(text), opened) && opened == text);
    return 0;
}
