// Submit handlers of the listener and their shared data: sMSG_IN and TICKET.
#include "fz_libthread.h"

#include <cstdio>
#include <cstring>

#include "FieldCsv.h"
#include "lib_thread.h"

char sMSG_IN[MSG_IN_SIZE] = {0};
// Zero-initialised, so getTicket called before any setTicket yields the empty ticket.
char TICKET[TICKET_SIZE] = {0};
pthread_mutex_t ticket_mutex = PTHREAD_MUTEX_INITIALIZER;

// The "%s" format keeps text from being read as a format string, and snprintf stops at TICKET_SIZE
// - 1 characters and always writes the terminator: "ABCDEFGHIJKL" becomes "ABCDEFGHIJ".
void setTicket(const char* text) {
    pthread_mutex_lock(&ticket_mutex);
    std::snprintf(TICKET, sizeof TICKET, "%s", text != nullptr ? text : "");
    pthread_mutex_unlock(&ticket_mutex);
}

// The whole array is copied under the lock, so a reader never sees a ticket that a concurrent
// setTicket has half replaced. The terminator is then set on the caller's copy, outside the lock.
void getTicket(char* out) {
    pthread_mutex_lock(&ticket_mutex);
    std::memcpy(out, TICKET, sizeof TICKET);
    pthread_mutex_unlock(&ticket_mutex);
    out[TICKET_SIZE - 1] = '\0';
}

void setTicketFromRequest(const char* request) {
    // Zeroed so that a field getFieldCSV does not write leaves the empty ticket; the buffer size
    // caps the copy at 10 characters.
    char field[TICKET_SIZE] = {0};
    getFieldCSV(4, request, field, sizeof field);
    setTicket(field);
}

// Handlers still to be built: each answers the bare "1011" and hands nothing over.
#define PENDING_SUBMIT(name)                           \
    int SckSvr::name(PACC::Socket::TCP* sock, char*) { \
        return answerPending(sock);                    \
    }

// Each expansion returns 0 through answerPending, which is the refused case, so nothing is handed
// to the worker.
PENDING_SUBMIT(lib_RichiestaPIN)
PENDING_SUBMIT(lib_EnquiryPIN)
PENDING_SUBMIT(lib_Conferma)
PENDING_SUBMIT(lib_Annullo)
PENDING_SUBMIT(lib_RichiestaPinAdv)
PENDING_SUBMIT(lib_GiftCardActivation)
PENDING_SUBMIT(lib_GiftCardLoading)
PENDING_SUBMIT(lib_GiftCardPayment)
PENDING_SUBMIT(lib_GiftCardBalance)
PENDING_SUBMIT(lib_GiftCardCancellation)
PENDING_SUBMIT(lib_AttivazioneExtGC)
PENDING_SUBMIT(lib_DisattivazioneExtGC)
PENDING_SUBMIT(lib_CheckAvailability)
PENDING_SUBMIT(lib_CommitTransactionBP)
PENDING_SUBMIT(lib_ReverseTransactionBP)
PENDING_SUBMIT(lib_RiallineamentoBP)
PENDING_SUBMIT(lib_RequestBillPayment)
PENDING_SUBMIT(lib_ConfirmBillPayment)
PENDING_SUBMIT(lib_RePrintBillPayment)
PENDING_SUBMIT(lib_VerifyPosteBolletino)
PENDING_SUBMIT(lib_ConfirmPosteBolletino)
PENDING_SUBMIT(lib_OpenTicketBC)
PENDING_SUBMIT(lib_CloseTicketBC)
PENDING_SUBMIT(lib_RialineamentoBC)
PENDING_SUBMIT(lib_ValidationBC)
PENDING_SUBMIT(lib_VoidBC)
PENDING_SUBMIT(lib_DematerializzazioneBP)
PENDING_SUBMIT(lib_ReversalDematerializzazioneBP)
PENDING_SUBMIT(lib_RIA_DematerializzazioneBP)
PENDING_SUBMIT(lib_CommitDematerializzazioneBP)
PENDING_SUBMIT(lib_VerifyBillPayment)
PENDING_SUBMIT(lib_AnnulloBillPayment)
PENDING_SUBMIT(lib_VerificaPagamentoBollettino)
PENDING_SUBMIT(lib_PagamentoPA)
PENDING_SUBMIT(lib_ConfirmPagamentoPA)
PENDING_SUBMIT(lib_VerificaStatoPA)
PENDING_SUBMIT(lib_PagamentoPOSPA)
PENDING_SUBMIT(lib_PaymentHybrid)

#undef PENDING_SUBMIT

int SckSvr::lib_RichiestaGenerica(const char*, PACC::Socket::TCP* sock, char*) {
    // The operation code and the request are both ignored.
    return answerPending(sock);
}

// Serves CHIUSURA_BPE and TOTALI_BPE alike and ignores the code passed third.
int SckSvr::lib_ChiusuraBPE(PACC::Socket::TCP* sock, char*, const char*) {
    return answerPending(sock);
}

int SckSvr::lib_StornoCeliachia(PACC::Socket::TCP* sock, char*, const char*) {
    return answerPending(sock);
}
