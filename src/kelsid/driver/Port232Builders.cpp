// The terminal driver's receipt conversion, failure texts, notification records and amount
// answers: the pure builders fed with kelsid's configuration and process-wide values.
#include <cstdio>
#include <cstring>

#include "kelsid/driver/Port232.h"
#include "kelsid/front/RequestFrames.h"
#include "kelsid/front/TerminalHandOff.h"
#include "kelsid/setup/KelsidConstants.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/ReceiptText.h"
#include "kelsid/setup/TermidImporto.h"
#include "kelsid/setup/TerminalOperations.h"
#include "kelsid/setup/TerminalOutcome.h"

namespace {

// A Gemalto payment outcome without receipt; the receive lengthens it from its length field.
constexpr int GEMALTO_OUTCOME_BYTES = 35;

// Gathers the process-wide values that each notification record builder here receives. The last
// member is sizeof tmp_TRANS_IDENT_SSA, which tells the builder how far it may write. TransID_SSA
// is read on each call.
NotificationRecord::Globals recordGlobals() {
    return {SSA_NOTIFICATIONS, VERSSION_SSA, TransID_SSA, tmp_TRANS_IDENT_SSA,
            sizeof tmp_TRANS_IDENT_SSA};
}

// Zeroes the text only up to its first terminator, bounded by capacity. For "123" in a 64-byte
// buffer, three bytes are cleared and the rest is left as it was. With no terminator inside
// capacity, the whole buffer is cleared.
void clearText(char* text, std::size_t capacity) {
    if (text != nullptr && capacity > 0) std::memset(text, 0, strnlen(text, capacity));
}

// Keeps a built amount answer of len bytes in frame (capacity bytes): terminated when there is
// room, the amount into _importo.txt, the length into lengthText. 0 for an answer that was not
// built.
int keepAmountAnswer(char* frame, std::size_t capacity, std::size_t len, char* lengthText,
                     std::size_t lengthSize) {
    // A zero length means the builder produced nothing, so neither the amount file nor lengthText
    // is touched.
    if (len == 0) return 0;
    // When the answer fills the buffer exactly, no terminator is written, so callers must go by
    // the length and not by a terminator.
    if (len < capacity) frame[len] = '\0';
    SalvaTermidImporto(IMPORTOLOGFILE, importo);
    // The length is written as decimal text, so a 27-byte answer writes "27". snprintf truncates
    // it to lengthSize.
    if (lengthText != nullptr && lengthSize > 0) std::snprintf(lengthText, lengthSize, "%zu", len);
    return 1;
}

unsigned char* frameBytes(char* frame) {
    return reinterpret_cast<unsigned char*>(frame);
}

}  // namespace

// Adds the configured terminal type and the process-wide grassetto and normale values to the
// receipt conversion. The result comes from ReceiptText as it is.
int Port232::EstraiScontrino(const char* receipt, std::size_t receiptLen, char* out,
                             std::size_t capacity) {
    return ReceiptText::EstraiScontrino(receipt, receiptLen, KelsidIni::terminalType(), grassetto,
                                        normale, out, capacity);
}

int Port232::compilaMsgErroreGemOrv(const char* message, char* out, std::size_t capacity,
                                    int code) {
    return ReceiptText::compilaMsgErroreGemOrv(message, out, capacity, code);
}

int Port232::BuildiBrevicartMsg(const NotificationRecord::Payment& payment,
                                const NotificationRecord::Answer& frame, const char* receipt,
                                char* out, std::size_t capacity) {
    // The globals are gathered at call time, so a record built after creaMsgOperazioniINGENICO2
    // carries the transaction id that call stored.
    NotificationRecord::Globals globals = recordGlobals();
    return NotificationRecord::BuildiBrevicartMsg(payment, frame, receipt, globals, out, capacity);
}

int Port232::BuildiBrevicartMsgWithOutScontrino(const NotificationRecord::Payment& payment,
                                                char* out, std::size_t capacity) {
    NotificationRecord::Globals globals = recordGlobals();
    return NotificationRecord::BuildiBrevicartMsgWithOutScontrino(payment, globals, out, capacity);
}

int Port232::BuildiBrevicartMsgChiTot(const NotificationRecord::Totals& totals,
                                      const NotificationRecord::Answer& frame, int receiptLength,
                                      char* out, std::size_t capacity) {
    NotificationRecord::Globals globals = recordGlobals();
    return NotificationRecord::BuildiBrevicartMsgChiTot(totals, frame, receiptLength, globals, out,
                                                        capacity);
}

int Port232::creaMsgOperazioniINGENICO2(int op, const char* terminalId, long transactionId,
                                        char* frame, std::size_t capacity, char* lengthText,
                                        std::size_t lengthSize) {
    // Stored before the operation is checked, so even a non-payment call replaces the process-wide
    // transaction id that later notification records read.
    TransID_SSA = transactionId;
    clearText(frame, capacity);
    // Only a payment gets an amount answer. Any other operation leaves the frame cleared and
    // lengthText unwritten, and returns 1.
    if (op != TerminalOp::PAGAMENTO) return 1;
    RequestFrames::AmountAnswerData data;
    data.importo = importo;
    data.confermaImporto = conferma_Importo;
    data.abilChiusScon = Abil_Chius_Scon;
    data.tmoAttChiusScon = Tmo_Att_Chius_Scon;
    const std::size_t len = RequestFrames::creaMsgOperazioniINGENICO2(
        op, terminalId, transactionId, data, frameBytes(frame), capacity);
    return keepAmountAnswer(frame, capacity, len, lengthText, lengthSize);
}

int Port232::creaMsgOperazioniGEMALTO2(int op, const char* terminalId, long transactionId,
                                       char* frame, std::size_t capacity, char* lengthText,
                                       std::size_t lengthSize) {
    clearText(frame, capacity);
    // As in the Ingenico builder, other operations return 1 with only the frame cleared. Unlike
    // it, TransID_SSA is left as it was.
    if (op != TerminalOp::PAGAMENTO) return 1;
    const std::size_t len = RequestFrames::creaMsgOperazioniGEMALTO2(
        op, terminalId, transactionId, importo, frameBytes(frame), capacity);
    if (keepAmountAnswer(frame, capacity, len, lengthText, lengthSize) == 0) return 0;
    // Set only after the answer was built and kept, so a failed build leaves the previous expected
    // byte count and timeout in place. The next receive waits for 35 bytes within Tmo_Pagamento.
    numBytesAttesi = GEMALTO_OUTCOME_BYTES;
    timeoutBytesAttesi = Tmo_Pagamento;
    return 1;
}
