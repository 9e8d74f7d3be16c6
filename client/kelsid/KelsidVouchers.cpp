// libkelsid's meal-voucher and celiac-diet voucher operations on the terminal through kelsid.
#include <cstring>

#include "client/kelsid/KelsidCall.h"
#include "client/kelsid/KelsidOperations.h"
#include "wire/KelsidFieldLimits.h"

using kelsidlib::KelsidCall;
using kelsidlib::textOf;

namespace {

// The character that closes each part of the celiac-diet terminal frame's data block.
constexpr char kCeliacPartEnd[] = {KelsidFields::kCeliacPartEnd, '\0'};

// BPE and BPS: the additional data in field 5, the amount in field 7.
int mealVoucher(const char* operation, const char* code, long importo, const char* datiAgg,
                char* ticket) {
    KelsidCall call(operation, operation);
    if (!call.acceptsAmount(importo, kelsidlib::kAmountLargest)) return client::kExchangeFailed;
    if (!call.acceptsLength(datiAgg, KelsidFields::kVoucherDataMax)) return client::kExchangeFailed;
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
    // The terminal's data block closes each of these texts with '$', and carries each whole.
    const struct {
        const char* text;
        std::size_t longest;
    } parts[] = {{numScontrino, KelsidFields::kCeliacReceiptMax},
                 {datiAgg, KelsidFields::kVoucherDataMax},
                 {riservato, KelsidFields::kReservedMax}};
    for (const auto& part : parts) {
        if (!call.acceptsTexts(kCeliacPartEnd, {part.text})) return client::kExchangeFailed;
        if (!call.acceptsLength(part.text, part.longest)) return client::kExchangeFailed;
    }
    // The list travels as one field: its ';' become '$', which kelsid turns into the terminal's
    // '-'. A list left with its ';' (PelReplace leaves one of 2000 characters or more as it is)
    // is refused before it is sent, as any text with a ';'.
    if (listaEan != nullptr && std::strchr(listaEan, ';') != nullptr)
        PelReplace(listaEan, ";", "$");
    if (!call.acceptsLength(listaEan, KelsidFields::kEanListMax)) return client::kExchangeFailed;
    call.compose("ECR;;CEL;%s;%s;EUR;%08ld;;%s;%s;%s;", call.newTicket(ticket), textOf(datiAgg),
                 importo, textOf(listaEan), textOf(riservato), textOf(numScontrino));
    return call.exchange({});
}
