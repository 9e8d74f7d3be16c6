// Fuzz target of the end rule of vantor's PIN pad channel waits: the first bytes choose the
// terminal type, the operation kind and the first expected count; the rest is the answer, fed
// one byte at a time into a buffer of fixed size as the waits do. The wait must end at or before
// the buffer's limit, lengthen at most once and never below what it already holds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzHome.h"
#include "vantor/pos/PosOperation.h"
#include "vantor/pos/PosWaitRule.h"

namespace {

constexpr std::size_t kCapacity = 512;
constexpr std::size_t kHeader = 3;
constexpr int kTypes = 5;  // 0 to 4: an unknown type, the three Ingenico-family ones, another
constexpr int kKinds[] = {Pos::TipoOperazione::PAGAMENTO_POSPA, Pos::TipoOperazione::PAGAMENTO,
                          Pos::TipoOperazione::GET_LAST_ESITO, Pos::TipoOperazione::IMPORTO};
constexpr int kKindCount = sizeof kKinds / sizeof kKinds[0];
constexpr int kExpectedChoices[] = {0, 3, 13, 52, 53, 128, 255, 511, 600};
constexpr int kExpectedCount = sizeof kExpectedChoices / sizeof kExpectedChoices[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) return 0;
    const int type = data[0] % kTypes;
    const int kind = kKinds[data[1] % kKindCount];
    const int expected = kExpectedChoices[data[2] % kExpectedCount];
    const std::uint8_t* answer = data + kHeader;
    const std::size_t answerSize = size - kHeader;

    std::vector<unsigned char> buffer(kCapacity);
    Pos::WaitRule::State state = Pos::WaitRule::begin(expected, kCapacity);
    std::size_t count = 0;
    int lengthenings = 0;
    while (count < answerSize) {
        buffer[count] = answer[count];
        ++count;
        buffer[count] = '\0';
        const std::size_t before = state.expected;
        const Pos::WaitRule::Verdict verdict =
            Pos::WaitRule::next(type, kind, buffer.data(), count, state);
        if (state.expected != before) {
            ++lengthenings;
            fuzzsupport::require(state.expected > count);
        }
        fuzzsupport::require(lengthenings <= 1);
        if (verdict == Pos::WaitRule::Verdict::Full) {
            fuzzsupport::require(count == kCapacity - 1);
            break;
        }
        if (verdict == Pos::WaitRule::Verdict::Complete) {
            fuzzsupport::require(count == state.expected);
            break;
        }
        fuzzsupport::require(count < kCapacity - 1);
    }
    fuzzsupport::require(count <= kCapacity - 1);
    return 0;
}
