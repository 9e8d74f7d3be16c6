// libkelsid's requests without a ticket field: totals, closing, opening, realignments and the
// bank code. Their result stands in answer field 4.
#include "client/kelsid/KelsidCall.h"
#include "client/kelsid/KelsidOperations.h"

using kelsidlib::KelsidCall;
using kelsidlib::kUnticketedResultField;

namespace {

// Field 7 of the totals request starts with this character: detailed totals or short ones.
constexpr char kDetailedTotals = '2';
constexpr char kShortTotals = '1';
constexpr unsigned char kDetailedFlag = 1;

}  // namespace

int RichiestaTotali(int cassa, const char* codice, unsigned char flag) {
    KelsidCall call("RichiestaTotali", "RichiestaTotali");
    call.compose("ECR;%04d;RTT;;;EUR;%c%.5s;", cassa,
                 flag == kDetailedFlag ? kDetailedTotals : kShortTotals, kelsidlib::textOf(codice));
    return call.exchange({}, kUnticketedResultField);
}

int Chiusura(int numero, int cassa) {
    KelsidCall call("Chiusura", "Chiusura");
    call.compose("ECR;%04d;CHI;%d;", cassa, numero);
    return call.exchange({}, kUnticketedResultField);
}

// kelsid has no handler for APE: it answers the bare "1011", which is returned as the refusal
// it is (1011), never as a success.
int Apertura(int cassa) {
    KelsidCall call("Apertura", "Apertura");
    call.compose("ECR;%04d;APE;;", cassa);
    return call.exchange({}, kUnticketedResultField);
}

int Riallineamento(int cassa) {
    KelsidCall call("Riallineamento", "Riallineamento");
    call.compose("ECR;%04d;RIA;", cassa);
    return call.exchange({}, kUnticketedResultField);
}

int RiallineaChiave(int cassa, const char* codice) {
    KelsidCall call("RiallineaChiave", "RiallineaChiave");
    call.compose("ECR;%04d;RCH;;;EUR;%.5s;", cassa, kelsidlib::textOf(codice));
    return call.exchange({}, kUnticketedResultField);
}

// kelsid's answer carries no bank code: the result alone.
int GetABI(int cassa) {
    KelsidCall call("GetABI", "getABI");
    call.compose("ECR;%04d;GAB;;;EUR;0;", cassa);
    return call.exchange({}, kUnticketedResultField);
}
