// libFuzzer target: a cash-register request served by kelsid's listener and its handlers over a
// socket pair, sent in up to three pieces, on every terminal family and in every state. The
// first byte picks the terminal family, the second the state of the recorded operation (whose
// ticket is 1234567890), the next two say where to cut the request, the rest is the request. A
// request judged malformed (too short, a wrong checksum, fewer fields than its code needs) must
// get exactly the bare "1011"; every answer is the bare "1011" or a text closed by its checksum.
// A first terminal frame handed to the worker ends at its one ETX: no control character of the
// request lands inside it; the transaction data handed to the notification record holds neither
// a control character nor the placeholder's '&'.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/IniDidazizo.h"
#include "fuzz/FuzzHome.h"
#include "fuzz/PiecedRequest.h"
#include "kelsid/front/CashListener.h"
#include "kelsid/front/PinpadHandOff.h"
#include "kelsid/front/ResultStore.h"
#include "kelsid/front/TerminalHandOff.h"
#include "wire/KelsidFieldLimits.h"
#include "wire/ResultCodes.h"

namespace {

constexpr std::size_t kMaxRequest = 10000;  // past the listener's bound of 8999
constexpr std::size_t kAnswerRoom = 20000;  // above the largest answer (receipt and data)
constexpr std::size_t kSettingBytes = 2;    // family and state
constexpr char kTicket[] = "1234567890";

// The POS names of the payment INI; the last is no family (a type that allows no operation).
const char* const kFamilies[] = {"INGENICO",     "PELVORIA", "VERIFONE_VX",
                                 "CASTLES_PROT", "GEMALTO",  "NONE"};
constexpr std::size_t kFamilyCount = sizeof kFamilies / sizeof kFamilies[0];
const int kStates[] = {STATO_INIZIALE, CONN_HOST, TRAN_IN_CORSO, TRN_KO, ATT_CONF,
                       CONFERMATO,     ANNULATO,  OP_OK,         OP_KO};
constexpr std::size_t kStateCount = sizeof kStates / sizeof kStates[0];

// The payment INI of the sample configuration with the given POS name.
std::string paymentIni(const char* pos) {
    return std::string("SERIALE=COM1\nDEBUG=N\nPOS=") + pos +
           "\nIPSSASERVER=127.0.0.1\nPORTASSASERVER=40006\nSSA_NOTIFICATIONS=0\n"
           "TIPO_SCAMBIO_IMPORTO=ETHERNET\nIP_POS=127.0.0.1\nPORT_POS=40007\n"
           "PORT_POS_BPE=40008\nTMO_IMPORTO=10\nTMO_PAGAMENTO=20\nTMO_STORNO=20\n"
           "TMO_TOTALI=20\nTMO_CHIUSURA=20\nGRASSETTO=1\nNORMALE=0\nCONFERMA_IMPORTO=0\n"
           "STAMPA_TR_KO_CASSA=1\nABIL_CHIUS_SCON=0\nABIL_SCON_DETT=0\nTMO_ATT_CHIUS_SCON=10\n"
           "STAMPANTE_BACKUP=0\n";
}

// Reads the payment INI of the family when it is not the one read last.
void useFamily(std::size_t family) {
    static std::size_t current = kFamilyCount;
    if (family == current) return;
    const std::string ini = paymentIni(kFamilies[family]);
    const std::string path = fuzzsupport::writeHomeFile(
        "EMV_didazizo.ini", reinterpret_cast<const std::uint8_t*>(ini.data()), ini.size());
    fuzzsupport::require(Ini::Didazizo::leggiIni(path));
    current = family;
}

using Listener = fuzzsupport::SteppedListener<SckSvr>;

Listener& listener() {
    static Listener* instance = [] {
        fuzzsupport::home();
        Ini::Didazizo::setKnownTipoPos(Ini::Didazizo::kTipoPosAll);
        return new Listener(0, 0);
    }();
    return *instance;
}

constexpr unsigned char kStx = 0x02;
constexpr unsigned char kEtx = 0x03;
constexpr std::size_t kFrameTail = 2;  // ETX and the check byte

// The first frame waiting for the worker: STX, a body without control characters, ETX and its
// check byte.
void requireWholeFrame() {
    static unsigned char frame[RS232_OUT_SIZE];
    const std::size_t length = getOutFrame(frame, sizeof frame);
    if (length == 0) return;
    fuzzsupport::require(length > kFrameTail && frame[0] == kStx &&
                         frame[length - kFrameTail] == kEtx);
    for (std::size_t i = 1; i < length - kFrameTail; ++i)
        fuzzsupport::require(!KelsidFields::isControl(frame[i]));
}

// The transaction data for the notification record: no control character, no '&'.
void requirePlainTransactionData() {
    static char data[TRANSACTION_DATA_SIZE];
    getTransIndentSsa(data, sizeof data);
    for (const char* c = data; *c != '\0'; ++c) {
        fuzzsupport::require(!KelsidFields::isControl(static_cast<unsigned char>(*c)) &&
                             *c != KelsidFields::kRecordPlaceholderChar);
    }
}

// A request handed to the worker is checked, then taken and released, as the worker would.
void dropHandedRequest() {
    if (!gPinpadHandOff.isPending()) return;
    requireWholeFrame();
    requirePlainTransactionData();
    static char taken[MSG_IN_SIZE];
    gPinpadHandOff.takeUnguarded(taken, sizeof taken);
    gPinpadHandOff.release();
}

// True when the judged text closes fewer fields than its code needs.
bool shortOfFields(const std::uint8_t* request, std::size_t length) {
    return !Front::hasNeededFields(reinterpret_cast<const char*>(request), length,
                                   LIB_TIPOOP_SIZE - 1, &requestFieldsNeeded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kLeading = kSettingBytes + fuzzsupport::kCutBytes;
    if (size <= kLeading || size - kLeading > kMaxRequest) return 0;
    Listener& served = listener();
    useFamily(data[0] % kFamilyCount);
    setTicket(kTicket);
    setSTATO(kStates[data[1] % kStateCount]);

    const std::uint8_t* request = data + kLeading;
    const std::size_t requestSize = size - kLeading;
    static char answer[kAnswerRoom];
    const fuzzsupport::PiecedOutcome outcome = fuzzsupport::serveInPieces(
        served, request, requestSize, data[2], data[3], answer, sizeof answer);
    dropHandedRequest();

    const std::size_t judged = fuzzsupport::judgedLength(request, outcome.sent, MAX_REQUEST_BYTES);
    if (fuzzsupport::malformed(request, judged) || shortOfFields(request, judged)) {
        fuzzsupport::require(fuzzsupport::isBare1011(answer, outcome.answerLength));
    }
    fuzzsupport::require(fuzzsupport::wellFormedAnswer(answer, outcome.answerLength));
    return 0;
}
