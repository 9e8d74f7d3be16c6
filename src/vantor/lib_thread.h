// vantor's cash-register listener on TCP port 30101: one request and one answer per
// connection, the checksum test, the table of operation codes and the request handlers.
#pragma once

#include <cstddef>

#include "pacc/SocketTCP.h"
#include "pacc/SocketTCPServer.h"

constexpr std::size_t LIB_TIPOOP_SIZE = 5;  // field 3, at most 4 characters
constexpr std::size_t REQUEST_BUFFER_SIZE = 50000;
constexpr unsigned MAX_REQUEST_BYTES = 512;  // one receive takes at most this many
constexpr int MIN_REQUEST_LEN = 8;           // shorter requests are malformed
constexpr double RECEIVE_TIMEOUT_S = 20.0;   // also the bound on a silent connection
constexpr double SEND_TIMEOUT_S = 5.0;

// Operation code of the request being served (listener thread only).
extern char lib_tipoOp[LIB_TIPOOP_SIZE];

class SckSvr : public PACC::Socket::TCPServer {
  public:
    // Binds port on all interfaces and listens with backlog; raises PACC::Socket::Exception
    // when that fails. silenceLimitSeconds bounds how long an open connection may stay silent
    // before it is closed without an answer.
    SckSvr(unsigned port, unsigned backlog, double silenceLimitSeconds = RECEIVE_TIMEOUT_S);
    // Asks the pool thread to stop and waits for it.
    ~SckSvr() override;

    // Sends the four bare bytes "1011" (malformed request, or code outside the table).
    static void sendBare1011(PACC::Socket::TCP* connection);
    // Appends to answer the two checksum characters of its text (CalcolaCK) and sends the
    // whole in one send. answer holds capacity bytes; a text without room for the checksum
    // is cut first. Raises PACC::Socket::Exception when the answer cannot be sent.
    static void sendAnswer(PACC::Socket::TCP* connection, char* answer, std::size_t capacity);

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
    void main(int descriptor, const PACC::Socket::ServerThread* thread) override;

  private:
    // Takes the request from one receive, tests it and dispatches it.
    void serveRequest(PACC::Socket::TCP& connection);
    // Handler of a request that is not built yet: answers the bare "1011".
    static int answerPending(PACC::Socket::TCP* sock);

    double mSilenceLimit;
    char mRequest[REQUEST_BUFFER_SIZE];
};

// One row of the operation table.
enum class TipoOperazione { Submit, Query };
struct Operazione {
    const char* code;     // exact, case-sensitive
    const char* handler;  // the member's name, for logs and tests
    TipoOperazione kind;
    int (*call)(SckSvr& server, PACC::Socket::TCP* sock, char* request, const char* code);
};

// The row of code (compared whole), or null when code is not in the table.
const Operazione* findOperation(const char* code);
