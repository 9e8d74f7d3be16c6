// libkelsid's meal-voucher and celiac-diet voucher operations on the terminal through kelsid.
#include <cstring>

#include "client/kelsid/KelsidCall.h"
#include "client/kelsid/KelsidOperations.h"

using kelsidlib::KelsidCall;
using kelsidlib::textOf;

namespace {

// BPE and BPS: the additional data in field 5, the amount in field 7.
int mealVoucher(const char* operation, const char* code, long importo, const char* datiAgg,
                char* ticket) {
    KelsidCall call(operation, operation);
    call.compose("ECR;;%s;%s;%s;EUR;%08ld;;", code, call.newTicket(ticket), textOf(datiAgg),
                 importo);
    return call.exchange({});
}

}  // namespace

int PaymentBPE(long importo, const char* datiAgg, char* ticket) {
    return mealVoucher("PaymentBPE", "BPE", importo, datiAgg, ticket);
}

int VoidBPE(long importo, const char* datiAgg, char* ticket) {
    return mealVoucher("VoidBPE", "BPS", importo, datiAgg, ticket);
}

int BalanceBPE(char* ticket) {
    KelsidCall call("BalanceBPE", "BalanceBPE");
    call.compose("ECR;;BBP;%s;;EUR;;;", call.newTicket(ticket));
    return call.exchange({});
}

int PaymentCeliachia(long importo, const char* numScontrino, const char* datiAgg, char* listaEan,
                     const char* riservato, char* ticket) {
    KelsidCall call("PaymentCeliachia", "PaymentCeliachia");
    // The list travels as one field. A list left with its ';' (2000 characters or more) would
    // split into several fields: such a request is refused before it is sent.
    if (listaEan != nullptr && std::strchr(listaEan, ';') != nullptr)
        PelReplace(listaEan, ";", "$");
    call.compose("ECR;;CEL;%s;%s;EUR;%08ld;;%s;%s;%s;", call.newTicket(ticket), textOf(datiAgg),
                 importo, textOf(listaEan), textOf(riservato), textOf(numScontrino));
    return call.exchange({});
}
