// libkelsid's requests that carry the caller's ticket after the cash register: the queries of
// the running card operation (state, error code, receipt, additional data) and the cancellation.
#include "client/kelsid/KelsidCall.h"
#include "client/kelsid/KelsidOperations.h"
#include "wire/FieldLimits.h"

using kelsidlib::KelsidCall;
using kelsidlib::Output;

namespace {

// Output sizes of the queries (bytes with the terminator).
constexpr int kCodeSize = FieldLimits::kKelsidCodeChars + 1;
constexpr int kReceiptSize = FieldLimits::kReceiptChars + 1;
constexpr int kAdditionalDataSize = FieldLimits::kAdditionalDataChars + 1;

// "ECR;<cassa>;<code>;<first 10 characters of the ticket>;": after result 0 the data fields
// into the outputs.
int ticketRequest(const char* operation, const char* logText, const char* code, int cassa,
                  const char* ticket, std::initializer_list<Output> outputs) {
    KelsidCall call(operation, logText);
    call.compose("ECR;%04d;%s;%.10s;", cassa, code, kelsidlib::textOf(ticket));
    return call.exchangeAndRead({}, outputs);
}

}  // namespace

int GetStato(int cassa, const char* ticket, char* stato) {
    return ticketRequest("GetStato", "GetStato", "GST", cassa, ticket, {{stato, kCodeSize}});
}

int GetNumErrore(int cassa, const char* ticket, char* numErr) {
    return ticketRequest("GetNumErrore", "GetNumErrore", "GNE", cassa, ticket,
                         {{numErr, kCodeSize}});
}

// kelsid has no handler for GER: it answers the bare "1011", which is returned as the refusal
// it is (1011), msgErr as it was.
int GetMsgErrore(int cassa, const char* ticket, char* msgErr) {
    return ticketRequest("GetMsgErrore", "GetMsgErrore", "GER", cassa, ticket,
                         {{msgErr, kCodeSize}});
}

int GetScontrino(int cassa, const char* ticket, char* scontrino) {
    return ticketRequest("GetScontrino", "GetScontrino", "GSC", cassa, ticket,
                         {{scontrino, kReceiptSize}});
}

int GetScontrinoDatiAgg(int cassa, const char* ticket, char* scontrino, char* datiAgg) {
    return ticketRequest("GetScontrinoDatiAgg", "GetScontrino", "GSD", cassa, ticket,
                         {{scontrino, kReceiptSize}, {datiAgg, kAdditionalDataSize}});
}

// kelsid has no handler for ANN: it answers the bare "1011", which is returned as the refusal
// it is (1011), never as a success.
int Annulla(int cassa, const char* ticket) {
    return ticketRequest("Annulla", "Annulla", "ANN", cassa, ticket, {});
}
