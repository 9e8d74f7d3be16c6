// Fuzz target of the terminal driver's frame check: the bytes as one received frame, checked
// by verificaMsg and by the core's check, with the results held against each other and against
// the frame's shape.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzDriver.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/setup/TerminalOperations.h"
#include "terminal/TerminalFrame.h"

namespace {

constexpr std::size_t kMaxFrame = 25000;  // the PIN pad worker's answer buffer

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxFrame) return 0;
    // An exact copy: a read past the frame's length is caught.
    std::vector<unsigned char> frame(data, data + size);
    const unsigned char* bytes = frame.empty() ? nullptr : frame.data();
    const TerminalFrame::Check check = TerminalFrame::check(bytes, size);
    const bool framed = TerminalFrame::framed(bytes, size);
    const int accepted = fuzzsupport::quietDriver().verificaMsg(
        reinterpret_cast<const char*>(bytes), static_cast<int>(size), TerminalOp::PAGAMENTO);
    fuzzsupport::require(accepted == (check == TerminalFrame::Check::Rejected ? 0 : 1));
    if (check != TerminalFrame::Check::Rejected) {
        fuzzsupport::require(framed && bytes[0] == TerminalFrame::STX &&
                             bytes[size - 2] == TerminalFrame::ETX);
    }
    if (check == TerminalFrame::Check::WrongLrcLong) {
        fuzzsupport::require(strnlen(reinterpret_cast<const char*>(bytes), size) >
                             TerminalFrame::LENIENT_ABOVE);
    }
    // A frame built from the bytes as a body always passes its own check (a body with a NUL or
    // an ETX may be taken for a shorter text and only pass by length).
    std::vector<unsigned char> built(size + TerminalFrame::OVERHEAD);
    const std::size_t len =
        TerminalFrame::build(reinterpret_cast<const char*>(data), size, built.data(), built.size());
    fuzzsupport::require(len == size + TerminalFrame::OVERHEAD);
    if (std::memchr(data, TerminalFrame::ETX, size) == nullptr &&
        std::memchr(data, '\0', size) == nullptr)
        fuzzsupport::require(TerminalFrame::check(built.data(), len) ==
                             TerminalFrame::Check::Valid);
    return 0;
}
