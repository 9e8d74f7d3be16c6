// Fuzz target of kelsid's Ingenico-family answer parser: the first byte picks the running
// operation and the detailed-totals setting, the rest is one received frame of any kind, parsed
// from an exact copy into outputs of exactly the caller's sizes. The result is 0 or 1, every
// output stays terminated inside its buffer, and a payment or reversal answer whose receipt
// length says more than the frame holds is refused.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/BoundedCopy.h"
#include "fuzz/FuzzDriver.h"
#include "fuzz/FuzzHome.h"
#include "fuzz/ParserFuzzing.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/front/ResultStore.h"
#include "kelsid/front/TerminalHandOff.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/TerminalOperations.h"
#include "kelsid/setup/TerminalOutcome.h"

namespace {

constexpr std::size_t kMaxFrame = 25000;  // the PIN pad worker's answer buffer
constexpr std::size_t kAnswerSize = 1000;
constexpr std::size_t kRecordSize = 10000;
constexpr int kOperations[] = {
    TerminalOp::PAGAMENTO,
    TerminalOp::STORNO,
    TerminalOp::TOTALI,
    TerminalOp::CHIUSURA,
    TerminalOp::REPRINT_RECEIPT,
    TerminalOp::PAGAMENTO_BPE,
    TerminalOp::RISTAMPA_SCONTRINO_BPE,
    TerminalOp::BALANCE_BPE,
    TerminalOp::STORNO_BPE,
    TerminalOp::PAGAMENTO_CELIACHIA,
    TerminalOp::CONFERMA,
};
constexpr std::size_t kOperationCount = sizeof kOperations / sizeof kOperations[0];
constexpr int kDetailSettings = 3;  // Abil_Scon_Dett 0, 1 and a value of neither

// The card answers' layout, as the terminal sends it: code, shortest frame, receipt offset (the
// 4-digit receipt length just before it); ETX and LRC end the frame.
constexpr std::size_t kCodeAt = 10;
constexpr std::size_t kPaymentMin = 54;
constexpr std::size_t kPaymentReceiptAt = 52;
constexpr std::size_t kReversalMin = 38;
constexpr std::size_t kReversalReceiptAt = 36;
constexpr std::size_t kLengthWidth = 4;
constexpr std::size_t kTrailer = 2;

// The settings the parser reads, before the driver is made.
void prepare() {
    copyText(VERSSION_SSA, sizeof VERSSION_SSA, "2024");
    copyText(importo, sizeof importo, "1250");
    PORT_SSA_SERVER = 1;
    SSA_NOTIFICATIONS = 1;
}

Port232& driver() {
    return fuzzsupport::quietDriver(prepare);
}

// The operation's state as the worker leaves it before an answer.
void startOperation(int detail) {
    Abil_Scon_Dett = detail;
    EsitoChiusuraBankFlag = false;
    tmp_TRANS_IDENT_SSA[0] = '\0';
    fuzzsupport::startAnswer(driver());
}

// A card answer whose receipt length runs past its ETX must be refused.
void checkCardRefusal(int op, const std::vector<char>& frame, std::size_t size, int result) {
    const bool payment =
        op == TerminalOp::PAGAMENTO && size >= kPaymentMin && frame[kCodeAt] == 'P';
    const bool reversal = op == TerminalOp::STORNO && size >= kReversalMin && frame[kCodeAt] == 'S';
    if (!payment && !reversal) return;
    const std::size_t receiptAt = payment ? kPaymentReceiptAt : kReversalReceiptAt;
    const std::size_t etx = size - kTrailer;
    const std::size_t declared =
        fuzzsupport::leadingNumber(frame, receiptAt - kLengthWidth, kLengthWidth, etx);
    if (receiptAt + declared > etx) fuzzsupport::require(result == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size - 1 > kMaxFrame) return 0;
    const int op = kOperations[data[0] % kOperationCount];
    startOperation(data[0] / kOperationCount % kDetailSettings);
    const std::size_t length = size - 1;
    // An exact copy with its terminator: a read past the frame is caught.
    std::vector<char> frame(data + 1, data + size);
    frame.push_back('\0');
    std::vector<char> answer(kAnswerSize, '\0');
    std::vector<char> answerLength(Port232::ANSWER_LENGTH_SIZE, '\0');
    std::vector<char> outcome(Port232::OUTCOME_SIZE, '\0');
    std::vector<char> record(kRecordSize, '\0');
    const int result = driver().scomponiMsgInIngenico(
        op, frame.data(), static_cast<int>(length), answer.data(), answer.size(),
        answerLength.data(), outcome.data(), record.data(), record.size());
    fuzzsupport::require(result == 0 || result == 1);
    fuzzsupport::requireTerminated(answerLength);
    fuzzsupport::requireTerminated(outcome);
    fuzzsupport::requireTerminated(record);
    fuzzsupport::requireTextsTerminated(driver());
    checkCardRefusal(op, frame, length, result);
    return 0;
}
