// Fuzz target: the PIN pad emulator's splitter fed arbitrary bytes in pieces of arbitrary
// sizes, in either framing; every byte must come out once, in order, in a unit or as pending,
// every terminal frame unit must begin with STX and end one byte after its first ETX, and every
// CB2 unit must be as long as its head announces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/pinpad_castles.h"
#include "sim/pinpad_codec.h"

namespace {

// The first input byte picks the piece size (1 to 16) and the framing; the rest is the stream.
constexpr std::size_t kMaxPiece = 16;

void checkUnit(const pinpadsim::Unit& unit, pinpadsim::Framing framing) {
    using Kind = pinpadsim::Unit::Kind;
    if (unit.kind != Kind::Frame) return;
    const std::string& b = unit.bytes;
    if (framing == pinpadsim::Framing::Cb2) {
        const std::size_t head = pinpadsim::castles::kHeadBytes;
        if (b.size() < head + 1 ||
            b.size() != head + pinpadsim::castles::bcdValue(b.substr(1, 2)) + 1)
            std::abort();
        return;
    }
    if (b.size() < pinpadsim::kFrameOverhead || b.front() != static_cast<char>(pinpadsim::kStx) ||
        b.find(static_cast<char>(pinpadsim::kEtx)) != b.size() - 2)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = data[0] % kMaxPiece + 1;
    const pinpadsim::Framing framing =
        data[0] / kMaxPiece % 2 == 0 ? pinpadsim::Framing::Terminal : pinpadsim::Framing::Cb2;
    const char* stream = reinterpret_cast<const char*>(data + 1);
    const std::size_t len = size - 1;

    pinpadsim::Splitter splitter(framing);
    std::vector<pinpadsim::Unit> units;
    for (std::size_t at = 0; at < len; at += piece) {
        const std::size_t n = len - at < piece ? len - at : piece;
        splitter.feed(stream + at, n, pinpadsim::Clock::now(), units);
    }
    std::string seen;
    for (const auto& unit : units) {
        checkUnit(unit, framing);
        seen += unit.bytes;
    }
    if (seen + splitter.pending() != std::string(stream, len)) std::abort();
    return 0;
}
