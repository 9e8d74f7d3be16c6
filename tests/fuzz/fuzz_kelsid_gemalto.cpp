// Fuzz target of kelsid's Gemalto answer parser: the first byte picks the running operation, the
// rest is one received frame of any kind, parsed from an exact copy into outputs of exactly the
// caller's sizes, on a payment INI whose terminal is a Gemalto one. The result is 0 or 1, every
// output stays terminated inside its buffer, and a payment or reversal outcome whose receipt
// length says more than the frame or the receipt's place holds is refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/BoundedCopy.h"
#include "config/IniDidazizo.h"
#include "fuzz/FuzzDriver.h"
#include "fuzz/FuzzHome.h"
#include "fuzz/ParserFuzzing.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/TerminalOperations.h"

namespace {

constexpr std::size_t kMaxFrame = 25000;  // the PIN pad worker's answer buffer
constexpr std::size_t kAnswerSize = 1000;
constexpr int kOperations[] = {
    TerminalOp::PAGAMENTO, TerminalOp::STORNO,   TerminalOp::TOTALI,
    TerminalOp::CHIUSURA,  TerminalOp::CONFERMA,
};
constexpr std::size_t kOperationCount = sizeof kOperations / sizeof kOperations[0];
constexpr char kIni[] =
    "SERIALE=COM1\nPOS=GEMALTO\nIPSSASERVER=127.0.0.1\nPORTASSASERVER=9\nSSA_NOTIFICATIONS=0\n"
    "TIPO_SCAMBIO_IMPORTO=RS232\nIP_POS=127.0.0.1\nPORT_POS_BPE=0\n";

// An "E" outcome of a payment or reversal with receipt: its code, shortest length, the 4-digit
// receipt length and the receipt; ETX and LRC end the frame.
constexpr std::size_t kCodeAt = 10;
constexpr std::size_t kWithReceiptMin = 37;
constexpr std::size_t kLengthAt = 33;
constexpr std::size_t kReceiptAt = 37;
constexpr std::size_t kLengthWidth = 4;
constexpr std::size_t kTrailer = 2;

// The settings the parser reads, before the driver is made.
void prepare() {
    Ini::Didazizo::setKnownTipoPos(Ini::Didazizo::kTipoPosAll);
    const std::string ini = fuzzsupport::writeHomeFile(
        "EMV_didazizo.ini", reinterpret_cast<const std::uint8_t*>(kIni), sizeof kIni - 1);
    if (!Ini::Didazizo::leggiIni(ini) || KelsidIni::terminalType() != TerminalType::GEMALTO)
        std::abort();
    copyText(importo, sizeof importo, "1250");
}

Port232& driver() {
    return fuzzsupport::quietDriver(prepare);
}

// An outcome with receipt whose length runs past its ETX or its place must be refused.
void checkReceiptRefusal(int op, const std::vector<char>& frame, std::size_t size, int result) {
    const bool card = op == TerminalOp::PAGAMENTO || op == TerminalOp::STORNO;
    if (!card || size < kWithReceiptMin || frame[kCodeAt] != 'E') return;
    const std::size_t etx = size - kTrailer;
    const std::size_t declared = fuzzsupport::leadingNumber(frame, kLengthAt, kLengthWidth, etx);
    if (declared >= 1 &&
        (kReceiptAt + declared > etx || declared >= Port232::GEMALTO_RECEIPT_BYTES_SIZE))
        fuzzsupport::require(result == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size - 1 > kMaxFrame) return 0;
    const int op = kOperations[data[0] % kOperationCount];
    fuzzsupport::startAnswer(driver());
    const std::size_t length = size - 1;
    // An exact copy with its terminator: a read past the frame is caught.
    std::vector<char> frame(data + 1, data + size);
    frame.push_back('\0');
    std::vector<char> answer(kAnswerSize, '\0');
    std::vector<char> answerLength(Port232::ANSWER_LENGTH_SIZE, '\0');
    std::vector<char> outcome(Port232::OUTCOME_SIZE, '\0');
    const int result =
        driver().scomponiMsgInGemalto(op, frame.data(), static_cast<int>(length), answer.data(),
                                      answer.size(), answerLength.data(), outcome.data());
    fuzzsupport::require(result == 0 || result == 1);
    fuzzsupport::requireTerminated(answerLength);
    fuzzsupport::requireTerminated(outcome);
    fuzzsupport::requireTextsTerminated(driver());
    checkReceiptRefusal(op, frame, length, result);
    return 0;
}
