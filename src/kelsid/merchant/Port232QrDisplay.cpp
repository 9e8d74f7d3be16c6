// The QR display of an advanced payment on the terminal: the QR code shown (acknowledged), the
// result asked of the merchant server while the customer pays, the result shown; with the
// terminal frames they use and the Base64 decoding of a code.
#include <cstdio>
#include <cstring>

#include "base/Base64.h"
#include "base/BoundedCopy.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/merchant/MerchantAnswer.h"
#include "kelsid/setup/KelsidConstants.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/KelsidText.h"
#include "kelsid/setup/TerminalOperations.h"
#include "terminal/TerminalFrame.h"
#include "wire/ResultCodes.h"

namespace {

// Every log line of the QR exchange carries this tag after LOG_UNIT.
constexpr char TAG_QR[] = "[ManageQrCodeTransaction]";
constexpr char SHOW_QR_HEAD[] = "999999990BQ";
constexpr char SHOW_RESULT_HEAD[] = "999999990BE";
constexpr char RESULT_SEPARATOR[] = "|";
constexpr char OUTCOME_KO[] = "KO";
constexpr int ADVANCED_LAYOUT = -5;
constexpr int SETTING_ON = 1;
constexpr int RESULT_LENGTH_MAX = 999;  // three length digits
constexpr std::size_t ACK_ANSWER_SIZE = 16;
constexpr std::size_t RESULT_TEXT_SIZE = 2048;

// Sets TIPO_SCAMBIO_IMPORTO for one exchange and puts the configured value back.
class LinkTypeFor {
  public:
    // Reads the global before changing it, so the destructor restores whatever was in force, even
    // when the scope is left by an early return. With tcp false the global is left untouched.
    explicit LinkTypeFor(bool tcp) : saved_(TIPO_SCAMBIO_IMPORTO) {
        if (tcp) TIPO_SCAMBIO_IMPORTO = KelsidIni::SCAMBIO_ETHERNET;
    }
    ~LinkTypeFor() { TIPO_SCAMBIO_IMPORTO = saved_; }
    LinkTypeFor(const LinkTypeFor&) = delete;
    LinkTypeFor& operator=(const LinkTypeFor&) = delete;

  private:
    int saved_;
};

// Returns the built frame's length, or 0 without building anything when there is no frame buffer.
// Callers treat 0 as no frame.
int frameOf(const char* body, std::size_t len, unsigned char* frame, std::size_t capacity) {
    if (frame == nullptr) return 0;
    return static_cast<int>(TerminalFrame::build(body, len, frame, capacity));
}

// Terminal types whose QR frames go over TCP, on PORT_POS_BPE.
bool bpePortType(int terminalType) {
    return terminalType == TerminalType::INGENICO || terminalType == TerminalType::PELVORIA;
}

}  // namespace

// A null out is passed to the decoder with capacity 0, and the decoder's result is returned as an
// int.
int Port232::Base64decode(char* out, std::size_t capacity, const char* in) {
    return static_cast<int>(
        Base64::decode(in, reinterpret_cast<unsigned char*>(out), out != nullptr ? capacity : 0));
}

int Port232::BuildShowQrCodeMessagePos(const char* qrData, unsigned char* frame,
                                       std::size_t capacity) {
    char body[QR_FRAME_SIZE];
    const int len =
        std::snprintf(body, sizeof body, "%s%s", SHOW_QR_HEAD, qrData != nullptr ? qrData : "");
    // A negative result, or a body that snprintf cut, gives 0, so no partial QR code is ever
    // framed.
    if (len < 0 || static_cast<std::size_t>(len) >= sizeof body) return 0;
    return frameOf(body, static_cast<std::size_t>(len), frame, capacity);
}

int Port232::BuildShowQrCodeResultPos(const char* outcome, const char* description,
                                      unsigned char* frame, std::size_t capacity) {
    char text[RESULT_TEXT_SIZE];
    const int textLen =
        std::snprintf(text, sizeof text, "%s%s%s", outcome != nullptr ? outcome : "",
                      RESULT_SEPARATOR, description != nullptr ? description : "");
    // The three-digit length field caps the text at 999 characters. snprintf reports the full
    // length even when it cut the text at 2047, so any longer text also fails here and no frame is
    // built.
    if (textLen < 0 || textLen > RESULT_LENGTH_MAX) return 0;
    char body[QR_FRAME_SIZE];
    // Example: outcome "KO" and description "Err. Ricez. Msg" give the 18-character text "KO|Err.
    // Ricez. Msg", so the body is the head, then "018", then the text.
    const int len = std::snprintf(body, sizeof body, "%s%03d%s", SHOW_RESULT_HEAD, textLen, text);
    if (len < 0 || static_cast<std::size_t>(len) >= sizeof body) return 0;
    return frameOf(body, static_cast<std::size_t>(len), frame, capacity);
}

bool Port232::openQrLink(bool tcp) {
    // The serial path opens the configured port. The TCP path connects to IP_POS, on PORT_POS_BPE
    // for the terminal types of bpePortType and on PORT_POS otherwise.
    if (!tcp) return openConfiguredSerial() == 1;
    const int port = bpePortType(KelsidIni::terminalType()) ? PORT_POS_BPE : PORT_POS;
    Log::Pinpad::logInfo("%s %s Connecting with pos %s:%i", LOG_UNIT, TAG_QR, IP_POS, port);
    return openConfiguredPos(port) == 1;
}

int Port232::sendQrFrame(const unsigned char* frame, int length, bool tcp) {
    // A frame that could not be built (length 0) counts as a failed send, and the link is not
    // touched.
    if (length <= 0) return 0;
    // When tcp is set, TIPO_SCAMBIO_IMPORTO holds the Ethernet value while the exchange runs, and
    // the configured value again once this returns.
    const LinkTypeFor link(tcp);
    char answer[ACK_ANSWER_SIZE] = {0};
    // Sends the frame and waits ACK_WAIT_SECONDS for a short answer in a 16-byte buffer. Its
    // result is passed through, and callers treat only 1 as success.
    return inviaRiceviRS232_Gemalto_Telium(TerminalOp::PAGAMENTO_ADV,
                                           reinterpret_cast<const char*>(frame), length, answer,
                                           sizeof answer, ACK_WAIT_SECONDS);
}

int Port232::ManageQrCodeTransaction(const char* text, long amount, const char* /*card*/,
                                     char* /*receipt*/, std::size_t /*receiptCapacity*/,
                                     const char* freeA, const char* freeB, int payType) {
    MerchantAnswer::Advanced answer;
    // A null text is read as empty. The QR data and the payment id used below both come from this
    // parsed answer.
    MerchantAnswer::readAdvancedText(text != nullptr ? text : "", answer);
    MerchantAnswer::prepareQrData(answer.qrData, sizeof answer.qrData, payType);
    unsigned char frame[QR_FRAME_SIZE];
    // len is 0 when the QR data did not fit the body. The send below then fails, and the operation
    // ends.
    const int len = BuildShowQrCodeMessagePos(answer.qrData, frame, sizeof frame);
    Log::Pinpad::logInfo("%s %s MessagePos= %.*s", LOG_UNIT, TAG_QR, len, frame);
    // Whenever the frames go over TCP, the TCP link is the one opened, and the handshake
    // follows them on it.
    const bool tcp = TIPO_SCAMBIO_IMPORTO == KelsidIni::SCAMBIO_ETHERNET ||
                     bpePortType(KelsidIni::terminalType());
    // A failed connect or send concludes the operation with the link's error text and
    // TRN_KO_TMO_TRN, and returns 0 before any result is asked for.
    if (!openQrLink(tcp)) {
        concludeFailure(tcp ? ERRORE_SOCKET : CONNESSIONE_SERIALE_KO, ADVANCED_LAYOUT, TRN_KO,
                        TRN_KO_TMO_TRN);
        return 0;
    }
    if (sendQrFrame(frame, len, tcp) != 1) {
        Log::Pinpad::logWarn(
            "ManageQrCodeTransaction: Non è stato possibile inviare su RS232 il messaggio");
        concludeFailure(tcp ? INVIO_ETHERNET_KO : INVIO_RS232_KO, ADVANCED_LAYOUT, TRN_KO,
                        TRN_KO_TMO_TRN);
        return 0;
    }
    if (BPE_PROTOCOL_V2 == SETTING_ON) {
        Log::Pinpad::logInfo("%s %s BPE_PROTOCOL_V2 is enabled", LOG_UNIT, TAG_QR);
        // The handshake follows the acknowledged QR frame on the same link, under the same
        // temporary link type.
        const LinkTypeFor link(tcp);
        PutDati(HANDSHAKE_BPE, HANDSHAKE_LENGTH);
    }
    char result[MERCHANT_RESULT_SIZE];
    char outcome[MerchantAnswer::RESULT_OUTCOME_SIZE] = {0};
    char description[MerchantAnswer::DESCRIPTION_SIZE] = {0};
    // Asks the merchant server for the result of the payment id. On 1, the outcome and description
    // are the first and second '-'-separated fields of the result.
    if (pagamentoADVgetResult(amount, answer.paymentId, freeA, freeB, payType, result,
                              sizeof result) == 1) {
        Kelsid::getFieldCSV(1, result, outcome, static_cast<int>(sizeof outcome), '-');
        Kelsid::getFieldCSV(2, result, description, static_cast<int>(sizeof description), '-');
    } else {
        // A failed query concludes the operation with TRN_KO_MANC_CONN_HOST, yet the terminal is
        // still shown a KO result with ERRORE_MESSAGGIO.
        Log::Pinpad::logError(
            "ManageQrCodeTransaction: Not possible to get result of the payment from server");
        concludeFailure(ERRORE_MESSAGGIO, ADVANCED_LAYOUT, TRN_KO, TRN_KO_MANC_CONN_HOST);
        copyText(outcome, sizeof outcome, OUTCOME_KO);
        copyText(description, sizeof description, ERRORE_MESSAGGIO);
    }
    const int resultLen = BuildShowQrCodeResultPos(outcome, description, frame, sizeof frame);
    // The send result of this frame is not checked. 1 is returned once the QR frame went out,
    // whatever the payment result.
    sendQrFrame(frame, resultLen, tcp);
    return 1;
}
