// Fuzz target of the length rules of a terminal answer: the first bytes choose the terminal
// type, the operation, the receive and the first expected length; the rest is the answer, fed
// one byte at a time into a buffer of fixed size as the driver's receives do. The receive must
// end at or before the buffer's limit and never lengthen backwards.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzHome.h"
#include "kelsid/driver/ReceiveRules.h"
#include "kelsid/setup/TerminalOperations.h"

namespace {

constexpr std::size_t kCapacity = 512;
constexpr std::size_t kLimit = kCapacity - 1;  // one byte stays for the NUL
constexpr std::size_t kHeader = 4;
constexpr int kTypes = 7;  // 0 to 6: the five terminals and two unknown types
constexpr int kOps[] = {
    TerminalOp::APERTURA,
    TerminalOp::CHIUSURA,
    TerminalOp::PAGAMENTO,
    TerminalOp::STORNO,
    TerminalOp::TOTALI,
    TerminalOp::CONFERMA,
    TerminalOp::PAGAMENTO_DTP,
    TerminalOp::REPRINT_RECEIPT,
    TerminalOp::GET_LAST_ESITO,
    TerminalOp::PAGAMENTO_BPE,
    TerminalOp::RISTAMPA_SCONTRINO_BPE,
    TerminalOp::BALANCE_BPE,
    TerminalOp::PAGAMENTO_ADV,
    TerminalOp::STORNO_BPE,
    TerminalOp::PAGAMENTO_CELIACHIA,
};
constexpr int kOpCount = sizeof kOps / sizeof kOps[0];
constexpr ReceiveRules::Channel kChannels[] = {
    ReceiveRules::Channel::Serial, ReceiveRules::Channel::Socket, ReceiveRules::Channel::Plain};
constexpr std::uint8_t kExpectedChoices[] = {0, 3, 13, 15, 32, 34, 35, 36, 37, 52, 53, 255};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) return 0;
    const int type = data[0] % kTypes;
    const int op = kOps[data[1] % kOpCount];
    const ReceiveRules::Channel channel = kChannels[data[2] % 3];
    const std::size_t expected = kExpectedChoices[data[3] % sizeof kExpectedChoices];
    const std::uint8_t* answer = data + kHeader;
    const std::size_t answerSize = size - kHeader;

    // The receive's buffer: exactly its capacity, so that any store past it is caught.
    std::vector<unsigned char> buffer(kCapacity);
    ReceiveRules::State state = ReceiveRules::begin(expected, kLimit);
    std::size_t count = 0;
    while (count < answerSize) {
        buffer[count] = answer[count];
        ++count;
        buffer[count] = '\0';
        if (ReceiveRules::signature(type, op, channel, buffer.data(), count)) break;
        if (!ReceiveRules::due(state, count)) continue;
        const std::size_t before = state.expected;
        const ReceiveRules::Step step =
            ReceiveRules::next(type, op, channel, buffer.data(), count, state);
        fuzzsupport::require(state.expected >= before);
        if (step.verdict == ReceiveRules::Verdict::More) {
            fuzzsupport::require(count < kLimit);
        } else if (step.verdict == ReceiveRules::Verdict::Full) {
            fuzzsupport::require(count == kLimit);
            break;
        } else {
            fuzzsupport::require(count >= before);
            break;
        }
    }
    fuzzsupport::require(count <= kLimit);
    return 0;
}
