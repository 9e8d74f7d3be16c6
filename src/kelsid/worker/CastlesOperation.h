// One operation on a Castles terminal, run by the PIN pad worker on its own terminal driver:
// the readiness check, the CB2 request of the operation and its answer, the outcome for the
// cash register (receipt, additional data, state and error code) and the notification record
// that the worker sends to the SSA host once the outcome is recorded.
#pragma once

#include <cstddef>

#include "kelsid/castles/CastlesTransaction.h"
#include "kelsid/driver/EndRule.h"

class Port232;
struct PinpadStorage;

// Number of the last Castles notification record (0 before the first).
extern int TransID;

namespace CastlesOperation {

// Seconds the readiness answer may take.
constexpr int READINESS_SECONDS = 3;

// 1 when the terminal answers the readiness request with DFFF7F "00".
int CheckStatusCastles(Port232& driver, int op);

// The entry point for every operation on a CASTLES_PROT terminal: when the terminal is ready,
// the operation with gAmountCastles and timeoutBytesAttesi; else 104 with "009". Receipt and
// additional data are stored here; the outcome is returned for the worker to record.
EndRule::Outcome ManageCastlesTransaction(Port232& driver, PinpadStorage& storage, int op);

// The whole operation op on the driver's link: exchange, parse, receipt and additional data,
// and the notification record of an approval in storage (when notifications are on); the
// outcome to record.
EndRule::Outcome OperazioneEMV_Castles(Port232& driver, PinpadStorage& storage, int op, long amount,
                                       int timeoutSeconds, int descriptor);

// Builds the request for record's kind, exchanges it and parses the answer into record and
// receipt (capacity characters): 0. 1 when the exchange failed (record's date and time then
// from the local clock). A kind without a request does nothing and gives 0.
int MicroADI_DoTransaction(Port232& driver, CastlesTransaction::MicroADIIODataType& record,
                           int timeoutSeconds, long amount, int descriptor, char* receipt,
                           std::size_t capacity, char* errorCode, std::size_t errorCapacity);

// Counts TransID up and appends the notification record of record (operation op, converted
// receipt) to out (capacity characters). 1, or 0 when it was not built.
int BuildSSA_Message(const CastlesTransaction::MicroADIIODataType& record, int op,
                     const char* receipt, char* out, std::size_t capacity);

}  // namespace CastlesOperation
