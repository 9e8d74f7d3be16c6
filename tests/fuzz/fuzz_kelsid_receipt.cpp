// Fuzz target of kelsid's receipt conversion: the bytes as a terminal receipt of either family
// into a destination of a fixed size that holds exactly that many bytes; the text must stay
// terminated inside it, and without euro signs or markers no line may pass 24 characters.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "kelsid/setup/ReceiptText.h"

namespace {

constexpr std::size_t kCapacity = 2000;  // the Gemalto parser's receipt buffer
constexpr int kTerminalTypes[] = {1, 5};
constexpr unsigned char kEuro = 0x80;

// Longest run of characters between line feeds in the first len bytes of text.
std::size_t longestLine(const char* text, std::size_t len) {
    std::size_t longest = 0;
    std::size_t run = 0;
    for (std::size_t i = 0; i < len; ++i) {
        run = text[i] == '\n' ? 0 : run + 1;
        if (run > longest) longest = run;
    }
    return longest;
}

void convert(const char* receipt, std::size_t size, int type, const char* bold, const char* normal,
             bool checkLines) {
    std::unique_ptr<char[]> out(new char[kCapacity]);
    out[0] = '\0';
    const int result =
        ReceiptText::EstraiScontrino(receipt, size, type, bold, normal, out.get(), kCapacity);
    const void* end = std::memchr(out.get(), '\0', kCapacity);
    if (end == nullptr || (result != 0 && result != 1)) __builtin_trap();
    const std::size_t len = static_cast<std::size_t>(static_cast<const char*>(end) - out.get());
    if (checkLines && longestLine(out.get(), len) > ReceiptText::LINE_WIDTH) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* receipt = reinterpret_cast<const char*>(data);
    const bool noEuro = size == 0 || std::memchr(data, kEuro, size) == nullptr;
    for (int type : kTerminalTypes) {
        convert(receipt, size, type, "B", "N", false);
        convert(receipt, size, type, "", "", noEuro);
    }
    return 0;
}
