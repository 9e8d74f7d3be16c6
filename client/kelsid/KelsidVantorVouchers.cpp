// libkelsid's meal-voucher operations on vantor (port 30101): closing and totals with their
// state and receipt, and the reversal of a celiac-diet voucher payment.
#include <cstdio>
#include <cstring>

#include "base/BoundedCopy.h"
#include "client/kelsid/KelsidCall.h"
#include "client/kelsid/KelsidOperations.h"
#include "client/kelsid/KelsidRuntime.h"
#include "wire/FieldLimits.h"

using kelsidlib::KelsidCall;
using kelsidlib::Server;
using kelsidlib::textOf;

namespace {

// Field 7 of the requests to vantor: the number 0.
constexpr unsigned long kNoNumber = 0;
// The state of vantor's operation.
constexpr int kStateSize = FieldLimits::kVantorStateChars + 1;
// Field 6 of vantor's data answer, and the receipt: its tenth '|'-field.
constexpr int kOperationDataSize = kelsidlib::kAnswerSize;
constexpr int kReceiptField = 10;
constexpr int kReceiptSize = FieldLimits::kClosingReceiptChars + 1;

constexpr const char* kSentToVantor = "\nMessaggio inviato al vantor:";

// Logs the request without its checksum after the line sentText.
void logRequest(const char* sentText, const char* request) {
    const size_t length = std::strlen(request);
    const client::HeapText shown(kelsidlib::kRequestSize);
    if (shown && length >= static_cast<size_t>(client::kChecksumLength))
        copyBounded(shown.data(), shown.size(), request, length - client::kChecksumLength);
    logga(sentText, 0);
    logga(shown ? shown.data() : "", 0);
}

// "ECR;EUR;<code>;<ticket>;<field 5>;<field 6>;0;LAST": closing, totals, celiac reversal.
int voucherRequest(const char* operation, const char* code, const char* sentText,
                   char* callerTicket, const char* field5, const char* field6) {
    char logText[64];
    std::snprintf(logText, sizeof logText, "Call to Function %s", operation);
    KelsidCall call(operation, logText, Server::Vantor);
    call.compose("ECR;EUR;%s;%s;%s;%s;%lu;LAST", code, call.newTicket(callerTicket), field5, field6,
                 kNoNumber);
    logRequest(sentText, call.request());
    return call.exchange({});
}

}  // namespace

int ChiusuraBPE(char* ticket) {
    return voucherRequest("ChiusuraBPE", "CHI", "\nMessaggio inviato al vantor: ", ticket, "", "");
}

int TotaliBPE(char* ticket) {
    return voucherRequest("TotaliBPE", "TOT", kSentToVantor, ticket, "", "");
}

// The ticket is drawn and sent but not returned.
int StornoCeliachia(const char* transId, const char* dati) {
    return voucherRequest("StornoCeliachia", "SCE", kSentToVantor, nullptr, textOf(transId),
                          textOf(dati));
}

int GetStatoChiBPE(const char* cassa, const char* /*unused*/, char* stato) {
    KelsidCall call("GetStatoChiBPE", "GetStatoChiBPE", Server::Vantor);
    call.compose("ECR;%.4s;25;;", textOf(cassa));
    return call.exchangeAndRead({}, {{stato, kStateSize}});
}

int GetScontrinoChiBPE(int /*unused*/, const char* /*unusedTicket*/, char* scontrino) {
    KelsidCall call("GetScontrinoChiBPE", "GetScontrinoChiBPE", Server::Vantor);
    call.compose("ECR;;28;;;");
    static_assert(kOperationDataSize <= kelsidlib::kAnswerSize, "the data fits the answer");
    const client::HeapText data(kOperationDataSize);
    const client::HeapText receipt(kReceiptSize);
    if (!data || !receipt) return client::kExchangeFailed;
    const int result = call.exchangeAndRead(
        kelsidlib::reportingTexts("GetScontrinoChiBPE: Invio dati non riuscito"),
        {{data.data(), kOperationDataSize}});
    if (result != kelsidlib::kDone) return result;
    logga("\ndatiOper", 0);
    logga(data.data(), 0);
    if (scontrino != nullptr) {
        const client::FieldCopy copy =
            client::copyWholeField(kReceiptField, data.data(), receipt.data(), kReceiptSize, '|');
        if (copy == client::FieldCopy::Cut) return kelsidlib::kFieldMissing;
        if (copy == client::FieldCopy::Found) {
            const size_t end = std::strlen(scontrino);
            std::memcpy(scontrino + end, receipt.data(), std::strlen(receipt.data()) + 1);
        }
    }
    logga("Fine GetScontrinoChiBPE: esito OK", 0);
    return kelsidlib::kDone;
}
