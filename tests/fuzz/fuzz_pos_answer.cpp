// Fuzz target of vantor's PIN pad message layer: the first byte picks the running operation
// (card payment or PagoPA), the rest is one received answer of any bytes, checked with the
// structure check and, when it passes, taken apart. An accepted payment result or PagoPA
// result whose receipt length says more than the frame holds must be refused; a record is only
// built for an accepted answer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "config/IniDidazizo.h"
#include "fuzz/FuzzHome.h"
#include "log/HostLogger.h"
#include "terminal/LengthRule.h"
#include "vantor/pos/PosMessageManager.h"
#include "vantor/pos/PosOperation.h"

namespace {

constexpr char kIni[] =
    "SERIALE=COM1\nPOS=INGENICO\nIPSSASERVER=127.0.0.1\nPORTASSASERVER=1\nSSA_NOTIFICATIONS=1\n"
    "TIPO_SCAMBIO_IMPORTO=ETHERNET\nIP_POS=127.0.0.1\nPORT_POS_BPE=1\nGRASSETTO=<B>\n"
    "NORMALE=<N>\n";
constexpr std::size_t kCodeAt = 10;

void prepare() {
    static bool done = false;
    if (done) return;
    done = true;
    Log::Host::replace(std::make_shared<fuzzsupport::DiscardLogger>());
    const std::string path = fuzzsupport::writeHomeFile(
        "EMV_didazizo.ini", reinterpret_cast<const std::uint8_t*>(kIni), sizeof kIni - 1);
    fuzzsupport::require(Ini::Didazizo::leggiIni(path));
}

// The answer's receipt, ETX and LRC are not all in the frame.
bool receiptCut(const std::string& frame, const LengthRule::ReceiptHead& head) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(frame.data());
    return frame.size() < LengthRule::lengthened(head, bytes, frame.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    prepare();
    const int kind =
        (data[0] & 1) != 0 ? Pos::TipoOperazione::PAGAMENTO : Pos::TipoOperazione::PAGAMENTO_POSPA;
    const std::string frame(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!Pos::PosMessageManager::verificaStrutturaMsg(frame, kind)) return 0;
    Pos::PosMessageManager messages(1250, "dati", true);
    std::string outcome;
    Pos::PosMessageManager::MsgInData next;
    const bool parsed = messages.scomponiMsgInIngenico(kind, frame, outcome, next);
    const char code = frame.size() > kCodeAt ? frame[kCodeAt] : '\0';
    if (kind == Pos::TipoOperazione::PAGAMENTO && code == 'P' &&
        receiptCut(frame, LengthRule::PAYMENT_HEAD))
        fuzzsupport::require(!parsed);
    if (kind == Pos::TipoOperazione::PAGAMENTO_POSPA && receiptCut(frame, LengthRule::PAGOPA_HEAD))
        fuzzsupport::require(!parsed);
    if (!parsed) {
        fuzzsupport::require(outcome == "KO" && next.empty());
        fuzzsupport::require(!messages.shouldRespondToSsa());
    }
    messages.getFinalResponse();
    messages.getPosResponse();
    messages.getSsaResponse();
    return 0;
}
