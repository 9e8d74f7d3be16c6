// libkelsid's payments that kelsid runs with the merchant server or hands on: fidelity (DTP),
// advanced wallet payments with their reversal and result, and the PagoPA notice request.
#include <cstdint>

#include "client/kelsid/KelsidCall.h"
#include "client/kelsid/KelsidOperations.h"
#include "client/kelsid/KelsidRuntime.h"

using kelsidlib::KelsidCall;
using kelsidlib::textOf;

namespace {

// The advanced-payment requests carry the amount's low 32 bits as a signed decimal.
int lowBits(long importo) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(importo));
}

// An amount those 32 bits carry as it is: not negative, no larger than a 32-bit number. Any
// other is refused before it could be sent as another amount.
bool advancedAmount(KelsidCall& call, long importo) {
    return call.acceptsAmount(importo, kelsidlib::kAdvancedAmountLargest);
}

}  // namespace

int PagamentoDTP(long importo, const char* transId, const char* carta, const char* descrizione,
                 char* ticket) {
    KelsidCall call("PagamentoDTP", "PagamentoDTP");
    if (!call.acceptsAmount(importo, kelsidlib::kAmountLargest)) return client::kExchangeFailed;
    call.compose("ECR;%s;PGD;%s;%s;EUR;%08ld;%s;", textOf(descrizione), call.newTicket(ticket),
                 textOf(transId), importo, textOf(carta));
    return call.exchange({});
}

int PagamentoADV(int tipo, long importo, const char* carta, const char* RFU1, const char* RFU2,
                 char* ticket) {
    KelsidCall call("PagamentoADV", "PagamentoADV");
    if (!advancedAmount(call, importo)) return client::kExchangeFailed;
    logga("rfu1", 0);
    logga(textOf(RFU1), 0);
    logga("rfu2", 0);
    logga(textOf(RFU2), 0);
    call.compose("ECR;%d;PAD;%s;%s;%s;EUR;%d;%s;", tipo, call.newTicket(ticket), textOf(RFU1),
                 textOf(RFU2), lowBits(importo), textOf(carta));
    return call.exchange({});
}

int StornoADV(int tipo, long importo, const char* carta, const char* RFU2, const char* extra,
              const char* RFU1, char* ticket) {
    KelsidCall call("StornoADV", "StornoADV");
    if (!advancedAmount(call, importo)) return client::kExchangeFailed;
    call.compose("ECR;%d;SAD;%s;%s;%s;EUR;%d;%s;%s;", tipo, call.newTicket(ticket), textOf(RFU1),
                 textOf(RFU2), lowBits(importo), textOf(carta), textOf(extra));
    return call.exchange({});
}

int PagamentoADVGetResult(int tipo, long importo, const char* RFU1, const char* RFU2,
                          const char* idPagamento, char* ticket) {
    KelsidCall call("PagamentoADVGetResult", "PagamentoADVGetResult");
    if (!advancedAmount(call, importo)) return client::kExchangeFailed;
    call.compose("ECR;%d;PAR;%s;%s;%s;EUR;%d;%s;", tipo, call.newTicket(ticket), textOf(RFU1),
                 textOf(RFU2), lowBits(importo), textOf(idPagamento));
    return call.exchange({});
}

// kelsid has no handler for PPA: it answers the bare "1011", which is returned as the refusal
// it is (1011), never as a success; the ticket drawn before the request left is returned.
int PagoPaMod3(char modo, const char* testoA, const char* testoB, const char* testoC, long importo,
               const char* testoD, const char* testoE, char* ticket) {
    KelsidCall call("PagoPaMod3", "PagoPaMod3");
    if (!call.acceptsAmount(importo, kelsidlib::kAmountLargest)) return client::kExchangeFailed;
    call.compose("ECR;;PPA;%s;%c;EUR;%08ld;%s;%s;%s;%s;%s;", call.newTicket(ticket), modo, importo,
                 textOf(testoA), textOf(testoB), textOf(testoC), textOf(testoD), textOf(testoE));
    return call.exchange({});
}
