// The length rules of a terminal answer: where each answer layout carries its length fields
// and how much follows them.
#include "kelsid/driver/ReceiveRules.h"

#include <cstring>

#include "kelsid/setup/TerminalOperations.h"
#include "terminal/LengthRule.h"
#include "terminal/TerminalFrame.h"

namespace ReceiveRules {

namespace {

constexpr std::size_t LENGTH_DIGITS = LengthRule::LENGTH_DIGITS;
constexpr std::size_t CLOSING_BYTES = LengthRule::CLOSING_BYTES;
constexpr char SIGNATURE[] = "SIG";
constexpr std::size_t SIGNATURE_LENGTH = sizeof SIGNATURE - 1;

// Gemalto payment and reversal answers: 35 bytes with ETX at 33, or a receipt length at 33
// once two more bytes are in.
constexpr std::size_t GEMALTO_SHORT = 35;
constexpr std::size_t GEMALTO_ETX_AT = 33;
constexpr std::size_t GEMALTO_HEAD = 37;
constexpr std::size_t GEMALTO_LENGTH_AT = 33;

// Ingenico-family answers: the head that ends with the receipt length, and where it stands.
using LengthRule::ReceiptHead;
constexpr ReceiptHead PAYMENT_HEAD = LengthRule::PAYMENT_HEAD;
constexpr ReceiptHead REVERSAL_HEAD = {36, 32};
constexpr ReceiptHead TOTALS_HEAD = {34, 30};
constexpr ReceiptHead REPRINT_HEAD = {15, 11};
// Meal-voucher answers: a block length at 49, the block from 53, then 22 bytes that end with a
// second length.
constexpr ReceiptHead BPE_HEAD = {53, 49};
constexpr std::size_t BPE_TRAILER = 22;

Step more(Event event = Event::None) {
    return Step{Verdict::More, event};
}

Step complete(Event event) {
    return Step{Verdict::Complete, event};
}

// Lengthens expected to head + the length at lengthAt + tail.
void lengthen(State& state, const unsigned char* data, std::size_t count, std::size_t head,
              std::size_t lengthAt, std::size_t tail) {
    state.expected = head + lengthField(data, count, lengthAt) + tail;
    state.lengthened = true;
}

Step gemalto(int op, const unsigned char* data, std::size_t count, State& state) {
    if (op != TerminalOp::PAGAMENTO && op != TerminalOp::STORNO)
        return complete(Event::GemaltoComplete);
    if (count == GEMALTO_SHORT && !state.lengthened) {
        if (data[GEMALTO_ETX_AT] == TerminalFrame::ETX) return complete(Event::GemaltoComplete);
        state.expected = GEMALTO_HEAD;
        state.lengthened = true;
        return more(Event::GemaltoEtxLrc);
    }
    if (count == GEMALTO_HEAD && state.lengthened) {
        lengthen(state, data, count, GEMALTO_HEAD, GEMALTO_LENGTH_AT, CLOSING_BYTES);
        return more(Event::GemaltoReceipt);
    }
    return complete(Event::GemaltoComplete);
}

// The receipt head of an Ingenico-family answer to op, or nullptr.
const ReceiptHead* receiptHead(int op) {
    switch (op) {
        case TerminalOp::PAGAMENTO:
            return &PAYMENT_HEAD;
        case TerminalOp::STORNO:
            return &REVERSAL_HEAD;
        case TerminalOp::CHIUSURA:
        case TerminalOp::TOTALI:
            return &TOTALS_HEAD;
        case TerminalOp::REPRINT_RECEIPT:
            return &REPRINT_HEAD;
        default:
            return nullptr;
    }
}

Step ingenicoFamily(int op, const unsigned char* data, std::size_t count, State& state) {
    if (TerminalOp::isBpeFamily(op)) {
        if (count == BPE_HEAD.head && !state.lengthened) {
            lengthen(state, data, count, BPE_HEAD.head, BPE_HEAD.lengthAt, BPE_TRAILER);
            state.bpeMark = state.expected;
            return more(Event::Lengthened);
        }
        if (state.bpeMark != 0 && count == state.bpeMark) {
            lengthen(state, data, count, state.bpeMark, state.bpeMark - LENGTH_DIGITS,
                     CLOSING_BYTES);
            return more(Event::Lengthened);
        }
        return complete(Event::FamilyComplete);
    }
    const ReceiptHead* head = receiptHead(op);
    if (head != nullptr && count == head->head && !state.lengthened) {
        lengthen(state, data, count, head->head, head->lengthAt, CLOSING_BYTES);
        return more(Event::Lengthened);
    }
    return complete(Event::FamilyComplete);
}

// The rule table at a due count.
Step rule(int terminalType, int op, Channel channel, const unsigned char* data, std::size_t count,
          State& state) {
    if (channel == Channel::Plain) {
        return terminalType == TerminalType::CASTLES_PROT ? complete(Event::CastlesComplete)
                                                          : more();
    }
    if (terminalType == TerminalType::GEMALTO) return gemalto(op, data, count, state);
    if (TerminalType::isIngenicoFamily(terminalType)) return ingenicoFamily(op, data, count, state);
    if (terminalType == TerminalType::CASTLES_PROT && channel == Channel::Serial)
        return complete(Event::None);
    return more();  // any other type: until the time-out or the limit
}

}  // namespace

State begin(std::size_t expected, std::size_t limit) {
    State state;
    state.expected = expected;
    state.limit = limit;
    return state;
}

std::size_t lengthField(const unsigned char* data, std::size_t count, std::size_t at) {
    return LengthRule::lengthField(data, count, at);
}

bool signature(int terminalType, int op, Channel channel, const unsigned char* data,
               std::size_t count) {
    return channel != Channel::Plain && terminalType == TerminalType::VERIFONE_VX &&
           op == TerminalOp::PAGAMENTO && count == SIGNATURE_LENGTH && data != nullptr &&
           std::memcmp(data, SIGNATURE, SIGNATURE_LENGTH) == 0;
}

bool due(const State& state, std::size_t count) {
    return count >= state.expected || count >= state.limit;
}

Step next(int terminalType, int op, Channel channel, const unsigned char* data, std::size_t count,
          State& state) {
    Step step;
    if (count >= state.expected && data != nullptr)
        step = rule(terminalType, op, channel, data, count, state);
    if (step.verdict == Verdict::More && count >= state.limit) step.verdict = Verdict::Full;
    return step;
}

}  // namespace ReceiveRules
