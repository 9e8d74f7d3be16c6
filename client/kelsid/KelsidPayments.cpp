// libkelsid's card payments on kelsid: payment, confirmation, reversal and receipt reprints.
#include "client/kelsid/KelsidCall.h"
#include "client/kelsid/KelsidOperations.h"
#include "client/kelsid/KelsidRuntime.h"
#include "wire/KelsidFieldLimits.h"

using kelsidlib::KelsidCall;

namespace {

// These are the first log lines, each shared by a plain operation and its Plus variant.
constexpr const char* kPaymentLog = "Pagamento";
constexpr const char* kReversalLog = "Storno";

// The transaction data lands in a field of kelsid's notification record, whose length
// placeholder is made of '&'.
constexpr char kPlaceholder[] = {KelsidFields::kRecordPlaceholderChar, '\0'};
// Refuses transaction data that holds the record's '&' placeholder or runs past
// kTransactionDataMax. It is checked before a ticket is drawn, so a refused payment leaves the
// caller's ticket buffer untouched.
bool acceptsTransactionData(KelsidCall& call, const char* transIdent) {
    return call.acceptsTexts(kPlaceholder, {transIdent}) &&
           call.acceptsLength(transIdent, KelsidFields::kTransactionDataMax);
}

// PGM, and PGMP with the caller's transaction data in field 8 when transIdent is given.
int payment(const char* operation, int numScontrino, int cassa, long importo, char* ticket,
            const char* transIdent) {
    KelsidCall call(operation, kPaymentLog);
    // An amount above 99999999 would not fit the eight digits of %08ld. For example, cassa 1,
    // numScontrino 42 and importo 1500 give "ECR;0001;PGM;<ticket>;000000000042;EUR;00001500;".
    if (!call.acceptsAmount(importo, kelsidlib::kAmountLargest)) return client::kExchangeFailed;
    if (!acceptsTransactionData(call, transIdent)) return client::kExchangeFailed;
    const char* drawn = call.newTicket(ticket);
    // Pagamento always passes nullptr here, so it always sends PGM.
    if (transIdent == nullptr) {
        call.compose("ECR;%04d;PGM;%s;%012d;EUR;%08ld;", cassa, drawn, numScontrino, importo);
    } else {
        call.compose("ECR;%04d;PGMP;%s;%012d;EUR;%08ld;%s;", cassa, drawn, numScontrino, importo,
                     transIdent);
    }
    return call.exchange({});
}

// STN, and STNP with the caller's transaction data in field 6 when transIdent is given.
int reversal(const char* operation, int numScontrino, int cassa, const char* ticket,
             const char* transIdent) {
    KelsidCall call(operation, kReversalLog);
    if (!acceptsTransactionData(call, transIdent)) return client::kExchangeFailed;
    if (transIdent == nullptr) {
        // A reversal draws no ticket and carries no amount; %.10s sends at most the first ten
        // characters of the caller's ticket.
        call.compose("ECR;%04d;STN;%.10s;%012d;", cassa, kelsidlib::textOf(ticket), numScontrino);
    } else {
        call.compose("ECR;%04d;STNP;%.10s;%012d;%s;", cassa, kelsidlib::textOf(ticket),
                     numScontrino, transIdent);
    }
    return call.exchange({});
}

// RST and RBP: the caller's ticket whole in field 4.
int reprint(const char* operation, const char* logText, const char* code, const char* ticket) {
    KelsidCall call(operation, logText);
    // Unlike the other requests, the ticket goes whole, with the cash register and fields 5 and 7
    // left empty.
    call.compose("ECR;;%s;%s;;EUR;;", code, kelsidlib::textOf(ticket));
    return call.exchange({});
}

}  // namespace

int Pagamento(int numScontrino, int cassa, long importo, int /*unused*/, char* ticket) {
    return payment("Pagamento", numScontrino, cassa, importo, ticket, nullptr);
}

int PagamentoPlus(int numScontrino, int cassa, long importo, int /*unused*/, char* ticket,
                  const char* transIdent) {
    return payment("PagamentoPlus", numScontrino, cassa, importo, ticket,
                   kelsidlib::textOf(transIdent));
}

int Conferma(int numScontrino, int cassa, const char* ticket) {
    KelsidCall call("Conferma", "Conferma");
    call.compose("ECR;%04d;CON;%.10s;%012d;", cassa, kelsidlib::textOf(ticket), numScontrino);
    // Only Conferma passes a reporting text, and it logs its end line only on kDone.
    const int result = call.exchange(kelsidlib::reportingTexts("Invio dati non riuscito"));
    if (result == kelsidlib::kDone) logga("Fine conferma: esito OK", 0);
    return result;
}

int Storno(int numScontrino, int cassa, const char* ticket, int /*unused*/) {
    return reversal("Storno", numScontrino, cassa, ticket, nullptr);
}

int StornoPlus(int numScontrino, int cassa, const char* ticket, int /*unused*/,
               const char* transIdent) {
    return reversal("StornoPlus", numScontrino, cassa, ticket, kelsidlib::textOf(transIdent));
}

int RiStampaScontrino(const char* ticket) {
    return reprint("RiStampaScontrino", "RiStampaScontrino", "RST", ticket);
}

int RiStampaScontrinoBPE(const char* ticket) {
    return reprint("RiStampaScontrinoBPE", "RiStampaScontrino BPE", "RBP", ticket);
}
