// One Castles operation on the worker's terminal driver (see CastlesOperation.h).
#include "kelsid/worker/CastlesOperation.h"

#include <cstring>

#include "base/BoundedCopy.h"
#include "kelsid/castles/CastlesCb2.h"
#include "kelsid/driver/NotificationRecord.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/front/ResultStore.h"
#include "kelsid/front/TerminalHandOff.h"
#include "kelsid/setup/KelsidConstants.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/KelsidText.h"
#include "kelsid/setup/TerminalOperations.h"
#include "kelsid/setup/TerminalOutcome.h"
#include "kelsid/worker/PinpadStorage.h"

// Record number of the notification records: BuildSSA_Message raises it before each record it
// builds, so the first record is number 1; it is never reset here.
int TransID = 0;

namespace CastlesOperation {

namespace {

using CastlesTransaction::MicroADIIODataType;

constexpr const char* TAG_UNIT = Port232::LOG_UNIT;
constexpr char TAG_MANAGE[] = "[ManageCastlesTransaction]";
constexpr char TAG_STATUS[] = "[CheckStatusCastles]";
// The readiness answer counts as ready only when this tag holds READY, "00".
constexpr char TAG_READY[] = "DFFF7F";
constexpr char READY[] = "00";
constexpr std::size_t READY_VALUE_SIZE = 8;
constexpr std::size_t FRAME_HEX_SIZE = 2 * CastlesCb2::REQUEST_MAX_BYTES + 1;
constexpr std::size_t LENGTH_TEXT_SIZE = 8;
constexpr std::size_t ERROR_TEXT_SIZE = 32;
// An approved receipt has each of these three characters replaced by "EUR" through PelReplace; a
// receipt over 1999 characters, or one whose result would not fit, keeps them.
constexpr char EURO_SIGN[] = "\x80  ";  // the terminal's euro sign and the two blanks after it
constexpr char EURO_TEXT[] = "EUR";
// First item of a payment's additional data: "1" for the other circuit, "0" otherwise.
constexpr char CIRCUIT_OTHER_DATA[] = "1";
constexpr char CIRCUIT_PAGOBANCOMAT_DATA[] = "0";
constexpr char DATA_SEPARATOR[] = "|";

// Payments and reversals end in ATT_CONF or TRN_KO; every other operation ends in OP_OK or OP_KO.
bool cardOperation(int op) {
    return op == TerminalOp::PAGAMENTO || op == TerminalOp::STORNO;
}

// Only these four kinds are built and sent. MicroADI_DoTransaction returns 0 for any other kind
// without an exchange, so the outcome then rests on the record as clear left it.
bool hasRequest(int kind) {
    return kind == TerminalOp::CHIUSURA || kind == TerminalOp::PAGAMENTO ||
           kind == TerminalOp::STORNO || kind == TerminalOp::TOTALI;
}

// Stores what an approved operation leaves for the cash register, and the notification record
// that the worker sends once the outcome is recorded.
void keepApproved(PinpadStorage& storage, int op, const MicroADIIODataType& record, char* receipt,
                  std::size_t capacity) {
    PelReplace(receipt, capacity, EURO_SIGN, EURO_TEXT);
    // Cleared first so that, with SSA_NOTIFICATIONS other than 1, storage.record stays empty.
    std::memset(storage.record, 0, sizeof storage.record);
    if (SSA_NOTIFICATIONS == 1)
        BuildSSA_Message(record, op, receipt, storage.record, sizeof storage.record);
    setcScontr(receipt, false);
    // Only a payment gets additional data, passed in three calls: the circuit digit, then "|",
    // then the card number. For the other circuit and card 1234 these are "1", "|", "1234".
    if (op != TerminalOp::PAGAMENTO) return;
    setcDatiAgg(record.circuit == CastlesTransaction::CIRCUIT_OTHER ? CIRCUIT_OTHER_DATA
                                                                    : CIRCUIT_PAGOBANCOMAT_DATA,
                false);
    setcDatiAgg(DATA_SEPARATOR, true);
    setcDatiAgg(record.cardNumber, true);
}

}  // namespace

// Sends the readiness frame and waits READINESS_SECONDS. Returns 0 when the exchange fails or the
// tag's value is not "00", else 1.
int CheckStatusCastles(Port232& driver, int op) {
    char frame[FRAME_HEX_SIZE] = {0};
    char length[LENGTH_TEXT_SIZE] = {0};
    const int chars = CastlesCb2::BuildMessageCB2_Castles(CastlesCb2::READINESS, 0, frame,
                                                          sizeof frame, length, sizeof length);
    char answer[CastlesCb2::READINESS_HEX_SIZE] = {0};
    int answerLength = 0;
    char errors[ERROR_TEXT_SIZE] = {0};
    if (driver.SendReceive_Castles(op, frame, chars, answer, sizeof answer, &answerLength,
                                   READINESS_SECONDS, driver.getSerialHandle(), errors,
                                   sizeof errors) == 0)
        return 0;
    // Zero-filled, so a lookup that writes nothing compares as not ready.
    char ready[READY_VALUE_SIZE] = {0};
    CastlesCb2::getValueOfTag(answer, TAG_READY, ready, sizeof ready);
    if (std::strcmp(ready, READY) == 0) {
        Log::Pinpad::logInfo("%s %s Pos is Ready and communication is working", TAG_UNIT,
                             TAG_STATUS);
        return 1;
    }
    Log::Pinpad::logWarn("Pos is not Ready or  communication is not working");
    return 0;
}

// The readiness check comes first. When it fails, no transaction is sent and the outcome is TRN_KO
// with TRN_KO_TMO_TRN for every op. Otherwise the amount and timeout come from gAmountCastles and
// timeoutBytesAttesi.
EndRule::Outcome ManageCastlesTransaction(Port232& driver, PinpadStorage& storage, int op) {
    Log::Pinpad::logInfo("%s %s Richiesta operazione di %s", TAG_UNIT, TAG_MANAGE,
                         CastlesCb2::getMessageName(op));
    if (CheckStatusCastles(driver, op) == 1)
        return OperazioneEMV_Castles(driver, storage, op, gAmountCastles, timeoutBytesAttesi,
                                     driver.getSerialHandle());
    Log::Pinpad::logInfo("%s %s Set State 104 and error code 009", TAG_UNIT, TAG_MANAGE);
    return EndRule::outcomeOf(TRN_KO, TRN_KO_TMO_TRN);
}

EndRule::Outcome OperazioneEMV_Castles(Port232& driver, PinpadStorage& storage, int op, long amount,
                                       int timeoutSeconds, int descriptor) {
    MicroADIIODataType record;
    CastlesTransaction::clear(record);
    record.kind = op;
    char receipt[CastlesTransaction::RECEIPT_SIZE] = {0};
    char errors[ERROR_TEXT_SIZE] = {0};
    // Preset so the error text is never empty, even when the exchange writes none.
    copyText(errors, sizeof errors, TRN_KO_TRAN_NOERR);
    const int failed = MicroADI_DoTransaction(driver, record, timeoutSeconds, amount, descriptor,
                                              receipt, sizeof receipt, errors, sizeof errors);
    // Approved only when the exchange went out and the parsed function result equals APPROVED.
    if (failed == 0 && std::strcmp(record.functionResult, CastlesTransaction::APPROVED) == 0) {
        keepApproved(storage, op, record, receipt, sizeof receipt);
        return EndRule::outcomeOf(cardOperation(op) ? ATT_CONF : OP_OK, TRN_KO_TRAN_NOERR);
    }
    // An answered but refused operation gives TRN_KO_KO_HOST. A request that failed to go out, or
    // got no answer, gives TRN_KO_TMO_TRN.
    const char* code = failed == 0 ? TRN_KO_KO_HOST : TRN_KO_TMO_TRN;
    return EndRule::outcomeOf(cardOperation(op) ? TRN_KO : OP_KO, code);
}

int MicroADI_DoTransaction(Port232& driver, MicroADIIODataType& record, int timeoutSeconds,
                           long amount, int descriptor, char* receipt, std::size_t capacity,
                           char* errorCode, std::size_t errorCapacity) {
    const int kind = record.kind;
    if (!hasRequest(kind)) return 0;
    char frame[FRAME_HEX_SIZE] = {0};
    char length[LENGTH_TEXT_SIZE] = {0};
    const int chars = CastlesCb2::BuildMessageCB2_Castles(kind, amount, frame, sizeof frame, length,
                                                          sizeof length);
    char answer[CastlesCb2::ANSWER_HEX_SIZE] = {0};
    int answerLength = 0;
    // A request that could not be built (an amount of more than twelve digits) fails as an
    // exchange that did not go out.
    if (chars == 0 ||
        driver.SendReceive_Castles(kind, frame, chars, answer, sizeof answer, &answerLength,
                                   timeoutSeconds, descriptor, errorCode, errorCapacity) == 0) {
        // With no answer to parse, the record still gets the local date and time.
        CastlesTransaction::localDateTime(record);
        return 1;
    }
    // Fills the record's fields and the receipt (cut to capacity) from the hex answer of
    // answerLength characters.
    CastlesTransaction::ParseCB2Message(answer, answerLength, record, receipt, capacity);
    return 0;
}

int BuildSSA_Message(const MicroADIIODataType& record, int op, const char* receipt, char* out,
                     std::size_t capacity) {
    // Raised before the record is built, so its recordNumber below is the new value.
    ++TransID;
    NotificationRecord::Globals globals{SSA_NOTIFICATIONS, VERSSION_SSA, TransID_SSA,
                                        tmp_TRANS_IDENT_SSA, sizeof tmp_TRANS_IDENT_SSA};
    NotificationRecord::Castles operation{};
    operation.recordNumber = TransID;
    operation.kind = op;
    operation.pagobancomat = record.circuit == CastlesTransaction::CIRCUIT_PAGOBANCOMAT;
    operation.terminalId = record.terminalId;
    operation.date = record.date;
    operation.time = record.time;
    // The technology is derived from the POS data code together with the circuit.
    operation.technology =
        CastlesTransaction::CalculateTechUsed(record.posDataCode, record.circuit);
    operation.acquirerName = record.acquirerName;
    operation.amount = record.amount;
    operation.totals = static_cast<unsigned long>(record.totals);
    operation.cardNumber = record.cardNumber;
    operation.operationNumber = static_cast<unsigned long>(record.operationNumber);
    operation.approvalCode = record.approvalCode;
    operation.receipt = receipt;
    return NotificationRecord::BuildiBrevicartMsg_Castles(operation, globals, out, capacity);
}

}  // namespace CastlesOperation
