// kelsid's cash-register listener on TCP port 30000: its sizes, its table of operation codes,
// its log lines, the handlers that answer from the result store and those that start a
// terminal operation, over the core front.
#pragma once

#include <cstddef>

#include "front/OperationTable.h"
#include "front/RequestListener.h"
#include "kelsid/front/PinpadHandOff.h"
#include "pacc/SocketTCP.h"
#include "wire/KelsidFieldLimits.h"

constexpr std::size_t LIB_TIPOOP_SIZE = 5;                         // field 3, at most 4 characters
constexpr unsigned MAX_REQUEST_BYTES = KelsidFields::kRequestMax;  // so that it stays a text
constexpr double RECEIVE_TIMEOUT_S = 6.0;  // also the bound on a silent connection
constexpr double SEND_TIMEOUT_S = 5.0;
constexpr std::size_t ANSWER_SIZE = 9000;  // every answer buffer

// Operation code of the request being served; written and read by the listener thread only.
extern char lib_tipoOp[LIB_TIPOOP_SIZE];

class SckSvr : public Front::RequestListener {
  public:
    // Binds port on all interfaces and listens with backlog; raises PACC::Socket::Exception
    // when that fails. An open connection that sends nothing within silenceLimitSeconds is
    // closed without an answer; a request not in by then, or that brings no byte for
    // pauseLimitSeconds once begun, gets the bare "1011".
    SckSvr(unsigned port, unsigned backlog, double silenceLimitSeconds = RECEIVE_TIMEOUT_S,
           double pauseLimitSeconds = Front::kRequestPauseS);
    // Asks the pool thread to stop and waits for it.
    ~SckSvr() override;

    // Queries: answer from the result store; 1 answered.
    int lib_getStato(PACC::Socket::TCP* sock, char* request);
    int lib_getNumErroreHost(PACC::Socket::TCP* sock, char* request);
    int lib_getScontrino(PACC::Socket::TCP* sock, char* request);
    int lib_getScontrinoDatiAgg(PACC::Socket::TCP* sock, char* request);
    // Answer-only codes: RIA answers, then marks the recorded operation failed; RCH and GAB
    // answer, then empty the receipt. While an operation runs each is refused with "1008" and
    // changes nothing.
    int lib_riallineamento(PACC::Socket::TCP* sock, char* request);
    int lib_riallineachiave(PACC::Socket::TCP* sock, char* request);
    int lib_getABI(PACC::Socket::TCP* sock, char* request);

    // Terminal operations: each answers once ("0", "1008" or "1012") and, when it accepts,
    // hands the operation to the PIN pad worker or ends it at once. True when accepted.
    bool lib_pagamento(PACC::Socket::TCP* sock, char* request);              // PGM
    bool lib_pagamentoPlus(PACC::Socket::TCP* sock, char* request);          // PGMP
    bool lib_storno(PACC::Socket::TCP* sock, char* request);                 // STN
    bool lib_stornoPlus(PACC::Socket::TCP* sock, char* request);             // STNP
    bool lib_richiestatotali(PACC::Socket::TCP* sock, char* request);        // RTT
    bool lib_chiusura(PACC::Socket::TCP* sock, char* request);               // CHI
    bool lib_conferma(PACC::Socket::TCP* sock, char* request);               // CON
    bool lib_pagamentoBPE(PACC::Socket::TCP* sock, char* request);           // BPE
    bool lib_stornoBPE(PACC::Socket::TCP* sock, char* request);              // BPS
    bool lib_BalanceBPE(PACC::Socket::TCP* sock, char* request);             // BBP
    bool lib_pagamentoCeliachia(PACC::Socket::TCP* sock, char* request);     // CEL
    bool lib_RePrintReceipt(PACC::Socket::TCP* sock, char* request);         // RST
    bool lib_RePrintReceiptBPE(PACC::Socket::TCP* sock, char* request);      // RBP
    bool lib_pagamentoDTP(PACC::Socket::TCP* sock, char* request);           // PGD
    bool lib_pagamentoADV(PACC::Socket::TCP* sock, char* request);           // PAD
    bool lib_stornoADV(PACC::Socket::TCP* sock, char* request);              // SAD
    bool lib_PagamentoADVGetResult(PACC::Socket::TCP* sock, char* request);  // PAR

    // First terminal frames over the hand-off data: the frame of op into frame (capacity bytes,
    // cleared first) and its length as decimal text into lengthText. 1; the balance frame
    // (op -4) gives its length instead. An operation without a frame leaves frame empty and
    // lengthText untouched. The celiac-diet frame first replaces every '$' of ListEan by '-'.
    static int creaMsgOperazioniINGENICO(int op, const char* terminalId, long number, long amount,
                                         unsigned char* frame, std::size_t capacity,
                                         char* lengthText, std::size_t lengthTextSize);
    // The Gemalto frames (totals, closing, reversal); number goes in as nine digits. 1.
    static int creaMsgOperazioniGEMALTO(int op, const char* terminalId, long number, long amount,
                                        unsigned char* frame, std::size_t capacity,
                                        char* lengthText, std::size_t lengthTextSize);
    // The in-place replacement of the text functions, bounded by capacity.
    static int PelReplace(char* text, std::size_t capacity, const char* pattern,
                          const char* replacement);

  protected:
    bool dispatch(PACC::Socket::TCP& connection, char* request, const char* code) override;

    // The LIB log lines of the road of a request.
    void onConnectionOpened() override;
    void onSilence(int seconds) override;
    void onCrowded() override;
    void onCrowdedOut() override;
    void onReceived(const char* request) override;
    void onTooShort() override;
    void onRejected() override;
    void onOperationCode(const char* code) override;
    void onUnknownCode(const char* code) override;
    void onServiceError(const char* what) override;

  private:
    // The unticketed answer of RIA, RCH and GAB: "ECR;<cassaID>;<code>;<result>;" and its
    // checksum.
    void answerOnly(PACC::Socket::TCP* sock, char* request, const char* code, const char* result);
    // While an operation runs: answers code with "1008" and returns true; otherwise the request
    // takes the record over (RecordOwner) and the result is false.
    bool refusedWhileRunning(PACC::Socket::TCP* sock, char* request, const char* code);
};

// One row of the operation table.
using Operation = Front::Operation<SckSvr>;

// The row that serves code in table order, or null when code is not in the table.
const Operation* findOperation(const char* code);

// The fields a request of code must close before its checksum: a terminal operation's request
// is whole with the last field its plan reads; 0 (any) for the other codes.
std::size_t requestFieldsNeeded(const char* code);
