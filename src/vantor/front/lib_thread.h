// vantor's cash-register listener on TCP port 30101: its sizes, its table of operation codes,
// its log lines and the request handlers, over the core front's framing.
#pragma once

#include <cstddef>

#include "front/OperationTable.h"
#include "front/RequestListener.h"
#include "pacc/SocketTCP.h"

constexpr std::size_t LIB_TIPOOP_SIZE = 5;  // field 3, at most 4 characters
constexpr std::size_t REQUEST_BUFFER_SIZE = 50000;
constexpr unsigned MAX_REQUEST_BYTES = 512;  // a request holds at most this many
constexpr double RECEIVE_TIMEOUT_S = 20.0;   // also the bound on a silent connection
constexpr double SEND_TIMEOUT_S = 5.0;
constexpr unsigned LISTEN_BACKLOG = Front::kListenBacklog;
constexpr std::size_t MAX_HELD_CONNECTIONS = 64;  // open connections that have not sent yet

// Operation code of the request being served; written and read by the listener thread only.
extern char lib_tipoOp[LIB_TIPOOP_SIZE];

class SckSvr : public Front::RequestListener {
  public:
    // Binds port on all interfaces and listens with backlog; raises PACC::Socket::Exception
    // when that fails. silenceLimitSeconds bounds how long an open connection may stay silent
    // before it is closed without an answer, and how long its request may take to come in;
    // a begun request that brings no byte for pauseLimitSeconds gets the bare "1011". At most
    // MAX_HELD_CONNECTIONS connections whose request is not in are held.
    SckSvr(unsigned port, unsigned backlog, double silenceLimitSeconds = RECEIVE_TIMEOUT_S,
           double pauseLimitSeconds = Front::kRequestPauseS);
    // Asks the pool thread to stop and waits for it.
    ~SckSvr() override;

    // Submit handlers: 1 handed over to the worker, 0 refused.
    int lib_RichiestaPIN(PACC::Socket::TCP* sock, char* request);
    int lib_EnquiryPIN(PACC::Socket::TCP* sock, char* request);
    int lib_Conferma(PACC::Socket::TCP* sock, char* request);
    int lib_Annullo(PACC::Socket::TCP* sock, char* request);
    int lib_RichiestaPinAdv(PACC::Socket::TCP* sock, char* request);
    int lib_GiftCardActivation(PACC::Socket::TCP* sock, char* request);
    int lib_GiftCardLoading(PACC::Socket::TCP* sock, char* request);
    int lib_GiftCardPayment(PACC::Socket::TCP* sock, char* request);
    int lib_GiftCardBalance(PACC::Socket::TCP* sock, char* request);
    int lib_GiftCardCancellation(PACC::Socket::TCP* sock, char* request);
    int lib_AttivazioneExtGC(PACC::Socket::TCP* sock, char* request);
    int lib_DisattivazioneExtGC(PACC::Socket::TCP* sock, char* request);
    int lib_RichiestaGenerica(const char* operationCode, PACC::Socket::TCP* sock, char* request);
    int lib_CheckAvailability(PACC::Socket::TCP* sock, char* request);
    int lib_CommitTransactionBP(PACC::Socket::TCP* sock, char* request);
    int lib_ReverseTransactionBP(PACC::Socket::TCP* sock, char* request);
    int lib_RiallineamentoBP(PACC::Socket::TCP* sock, char* request);
    int lib_RequestBillPayment(PACC::Socket::TCP* sock, char* request);
    int lib_ConfirmBillPayment(PACC::Socket::TCP* sock, char* request);
    int lib_RePrintBillPayment(PACC::Socket::TCP* sock, char* request);
    int lib_VerifyPosteBolletino(PACC::Socket::TCP* sock, char* request);
    int lib_ConfirmPosteBolletino(PACC::Socket::TCP* sock, char* request);
    int lib_OpenTicketBC(PACC::Socket::TCP* sock, char* request);
    int lib_CloseTicketBC(PACC::Socket::TCP* sock, char* request);
    int lib_RialineamentoBC(PACC::Socket::TCP* sock, char* request);
    int lib_ValidationBC(PACC::Socket::TCP* sock, char* request);
    int lib_VoidBC(PACC::Socket::TCP* sock, char* request);
    int lib_DematerializzazioneBP(PACC::Socket::TCP* sock, char* request);
    int lib_ReversalDematerializzazioneBP(PACC::Socket::TCP* sock, char* request);
    int lib_RIA_DematerializzazioneBP(PACC::Socket::TCP* sock, char* request);
    int lib_CommitDematerializzazioneBP(PACC::Socket::TCP* sock, char* request);
    int lib_ChiusuraBPE(PACC::Socket::TCP* sock, char* request, const char* operationCode);
    int lib_StornoCeliachia(PACC::Socket::TCP* sock, char* request, const char* operationCode);
    int lib_VerifyBillPayment(PACC::Socket::TCP* sock, char* request);
    int lib_AnnulloBillPayment(PACC::Socket::TCP* sock, char* request);
    int lib_VerificaPagamentoBollettino(PACC::Socket::TCP* sock, char* request);
    int lib_PagamentoPA(PACC::Socket::TCP* sock, char* request);
    int lib_ConfirmPagamentoPA(PACC::Socket::TCP* sock, char* request);
    int lib_VerificaStatoPA(PACC::Socket::TCP* sock, char* request);
    int lib_PagamentoPOSPA(PACC::Socket::TCP* sock, char* request);
    int lib_PaymentHybrid(PACC::Socket::TCP* sock, char* request);  // no code leads here

    // Query handlers: 1 answered, 0 refused.
    int lib_GetMsgEsito(PACC::Socket::TCP* sock, char* request);
    int lib_GetIdOper(PACC::Socket::TCP* sock, char* request);
    int lib_GetDatiOper(PACC::Socket::TCP* sock, char* request);
    int lib_GetStato(PACC::Socket::TCP* sock, char* request);
    int lib_GetNumErrHost(PACC::Socket::TCP* sock, char* request);
    int lib_GetMsgErrHost(PACC::Socket::TCP* sock, char* request);
    int lib_GetDatiOperBP(PACC::Socket::TCP* sock, char* request);
    int lib_GetDatiBolleta(PACC::Socket::TCP* sock, char* request);
    int lib_BolletteGetMsgErr(PACC::Socket::TCP* sock, char* request);
    int lib_BolletteGetScontrino(PACC::Socket::TCP* sock, char* request);

    // The bill receipt as query 74 sends it, into out (2500 characters): '$'-field 1 of
    // receipt (text$amount$commission), at most 2499 characters, with the total row showing
    // amount plus commission and the zero commission row showing the commission, where the
    // text holds those rows and both figures are given. A rewrite that would not fit the
    // receipt store leaves the text as it was. receipt is not changed. Always true.
    static bool AddCommisionValueInReceipt(char* receipt, char* out);

  protected:
    bool dispatch(PACC::Socket::TCP& connection, char* request, const char* code) override;

    // The LIB log lines of the road of a request.
    void onConnectionOpened() override;
    void onSilence(int seconds) override;
    void onCrowded() override;
    void onCrowdedOut() override;
    void onReceiving() override;
    void onReceived(const char* request) override;
    void onTooShort() override;
    void onRejected() override;
    void onOperationCode(const char* code) override;
    void onUnknownCode(const char* code) override;
    void onServiceError(const char* what) override;
    void onConnectionClosing() override;
};

// One row of the operation table; every code is compared whole.
using Operation = Front::Operation<SckSvr>;

// The row of code, or null when code is not in the table.
const Operation* findOperation(const char* code);
