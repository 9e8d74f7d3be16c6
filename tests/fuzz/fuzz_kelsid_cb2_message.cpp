// Fuzz target of the reading of a Castles answer into the result record: the first byte picks
// the operation and whether the rest goes in as bytes (turned into hexadecimal text as the
// exchange gives it) or as text of any characters. The parser returns 1, every text of the
// record stays terminated inside its field and the receipt inside its buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/Hex.h"
#include "fuzz/FuzzHome.h"
#include "kelsid/castles/CastlesCb2.h"
#include "kelsid/castles/CastlesTransaction.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/TerminalOperations.h"

namespace {

using CastlesTransaction::MicroADIIODataType;

constexpr int kOperations[] = {TerminalOp::PAGAMENTO, TerminalOp::STORNO, TerminalOp::TOTALI,
                               TerminalOp::CHIUSURA, TerminalOp::CONFERMA};
constexpr std::size_t kOperationCount = sizeof kOperations / sizeof kOperations[0];
constexpr std::size_t kMaxBytes = CastlesCb2::ANSWER_HEX_SIZE / 2;

void require(bool condition) {
    if (!condition) __builtin_trap();
}

template <std::size_t N>
void requireTerminated(const char (&field)[N]) {
    require(std::memchr(field, '\0', N) != nullptr);
}

void setUp() {
    static const bool done = [] {
        fuzzsupport::home();
        Log::Pinpad::replace(std::make_shared<fuzzsupport::DiscardLogger>());
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size - 1 > kMaxBytes) return 0;
    setUp();
    const int op = kOperations[data[0] % kOperationCount];
    const bool asText = data[0] / kOperationCount % 2 == 1;
    std::string answer;
    if (asText)
        answer.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    else
        Hex::encode(data + 1, size - 1, answer);

    MicroADIIODataType record;
    CastlesTransaction::clear(record);
    record.kind = op;
    std::vector<char> receipt(CastlesTransaction::RECEIPT_SIZE, '\0');
    require(CastlesTransaction::ParseCB2Message(answer.c_str(), static_cast<int>(answer.size()),
                                                record, receipt.data(), receipt.size()) == 1);
    require(std::memchr(receipt.data(), '\0', receipt.size()) != nullptr);
    requireTerminated(record.approvalCode);
    requireTerminated(record.terminalId);
    requireTerminated(record.acquirerName);
    requireTerminated(record.applicationId);
    requireTerminated(record.cardNumber);
    requireTerminated(record.amount);
    requireTerminated(record.functionResult);
    requireTerminated(record.date);
    requireTerminated(record.time);
    requireTerminated(record.posDataCode);
    return 0;
}
