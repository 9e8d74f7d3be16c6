// The end rule of a PIN pad channel wait.
#include "vantor/pos/PosWaitRule.h"

#include "terminal/LengthRule.h"
#include "vantor/pos/PosOperation.h"

namespace Pos {
namespace WaitRule {

namespace {

// The receipt head of an answer to kind awaited at expected bytes, or nullptr.
const LengthRule::ReceiptHead* headOf(int kind, std::size_t expected) {
    // Only a payment answer awaited at the payment head size, or a PagoPA answer at the PagoPA
    // head size, carries a receipt length.
    if (kind == TipoOperazione::PAGAMENTO && expected == LengthRule::PAYMENT_HEAD.head)
        return &LengthRule::PAYMENT_HEAD;
    if (kind == TipoOperazione::PAGAMENTO_POSPA && expected == LengthRule::PAGOPA_HEAD.head)
        return &LengthRule::PAGOPA_HEAD;
    return nullptr;
}

Verdict atExpected(int kind, const unsigned char* data, std::size_t count, State& state) {
    const LengthRule::ReceiptHead* head = headOf(kind, state.expected);
    // Once lengthened, reaching the new expected count means the answer is complete.
    if (head == nullptr || state.lengthened) return Verdict::Complete;
    // The head just received tells how many receipt bytes follow, and the wait goes on for them.
    state.expected = LengthRule::lengthened(*head, data, count);
    state.lengthened = true;
    return Verdict::More;
}

}  // namespace

State begin(int expected, std::size_t capacity) {
    State state;
    // A non-positive expected becomes 0. count is at least 1 once a byte is stored, so such a wait
    // ends only at the limit or its time-out.
    state.expected = expected > 0 ? static_cast<std::size_t>(expected) : 0;
    // A capacity of 25000 gives a limit of 24999, which leaves one byte for the terminator.
    state.limit = capacity > 0 ? capacity - 1 : 0;
    return state;
}

Verdict next(int terminalType, int kind, const unsigned char* data, std::size_t count,
             State& state) {
    Verdict verdict = Verdict::More;
    if (count == state.expected && speaksIngenico(terminalType))
        verdict = atExpected(kind, data, count, state);
    // Full is checked only while the verdict is still More, so reaching the expected count and the
    // limit together gives Complete.
    if (verdict == Verdict::More && count >= state.limit) verdict = Verdict::Full;
    return verdict;
}

}  // namespace WaitRule
}  // namespace Pos
