// libkelsid's meal-voucher and celiac-diet voucher operations on the terminal through kelsid.
#include <cstring>

#include "client/kelsid/KelsidCall.h"
#include "client/kelsid/KelsidOperations.h"
#include "wire/FieldLimits.h"

using kelsidlib::KelsidCall;
using kelsidlib::textOf;

namespace {

// The character that closes each part of the celiac-diet terminal frame's data block.
constexpr const char* kCeliacPartEnd = "$";
// A product-code list this long or longer is sent as the caller gave it (PelReplace).
constexpr size_t kListReplaceLimit = 2000;

// BPE and BPS: the additional data in field 5, the amount in field 7.
int mealVoucher(const char* operation, const char* code, long importo, const char* datiAgg,
                char* ticket) {
    KelsidCall call(operation, operation);
    if (!call.acceptsAmount(importo, kelsidlib::kAmountLargest)) return client::kExchangeFailed;
    if (!call.acceptsLength(datiAgg, FieldLimits::kVoucherDataMax)) return client::kExchangeFailed;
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
    if (!call.acceptsAmount(importo, kelsidlib::kAmountLargest)) return client::kExchangeFailed;
    // The terminal's data block closes each of these texts with '$'.
    for (const char* text : {numScontrino, datiAgg, riservato}) {
        if (!call.acceptsTexts(kCeliacPartEnd, {text})) return client::kExchangeFailed;
    }
    // The list travels as one field. A list left with its ';' (2000 characters or more) would
    // split into several fields: such a request is refused before it is sent. kelsid turns the
    // list's '$' into the terminal's '-' only in a list as short as that, so a longer list with
    // a '$' of its own would split the terminal's data block: refused too.
    if (listaEan != nullptr && std::strchr(listaEan, ';') != nullptr)
        PelReplace(listaEan, ";", "$");
    if (strnlen(textOf(listaEan), kListReplaceLimit) >= kListReplaceLimit &&
        !call.acceptsTexts(kCeliacPartEnd, {listaEan}))
        return client::kExchangeFailed;
    call.compose("ECR;;CEL;%s;%s;EUR;%08ld;;%s;%s;%s;", call.newTicket(ticket), textOf(datiAgg),
                 importo, textOf(listaEan), textOf(riservato), textOf(numScontrino));
    return call.exchange({});
}
