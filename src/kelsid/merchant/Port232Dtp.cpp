// Fidelity-card payments settled with the merchant server: the payment request, the status
// polling of a payment the customer still has to confirm, and the outcome.
#include <cstring>
#include <ctime>

#include "base/BoundedCopy.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/merchant/MerchantAnswer.h"
#include "kelsid/merchant/Port232Merchant.h"
#include "kelsid/setup/KelsidConstants.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/KelsidText.h"
#include "kelsid/setup/ReceiptText.h"
#include "wire/ResultCodes.h"

namespace {

constexpr char TAG_STATUS[] = "[GetStatusPaymentDTP]";
constexpr int FIDELITY_LAYOUT = 11;  // failure receipt of a fidelity payment
// After the first status answer the next poll waits 3 s, and every later one waits 1 s.
constexpr int FIRST_PAUSE_MS = 3000;
constexpr int NEXT_PAUSE_MS = 1000;
// YYYYMMDDHHMMSS is 4+2+2+2+2+2 = 14 characters.
constexpr std::size_t STAMP_CHARS = 14;
constexpr int SETTING_ON = 1;

// The transaction id of every request of a payment: the cash register's, after the local date
// and time when ENABLED_TRANSID_VARIATION is 1.
void composeTransactionId(const char* transactionId, char* out, std::size_t capacity) {
    // Cleared first so strlen gives 0 and the id alone is copied when the variation is off; with
    // it on, an id "T1" becomes the 14-digit stamp followed by "T1".
    out[0] = '\0';
    if (ENABLED_TRANSID_VARIATION == SETTING_ON) {
        char stamp[STAMP_CHARS + 1] = {0};
        getDataOraYYYYMMDDHHMMSS(stamp);
        copyText(out, capacity, stamp);
    }
    const std::size_t used = std::strlen(out);
    copyText(out + used, capacity - used, MerchantCodes::text(transactionId));
}

void failureText(const char* message, char* text, std::size_t capacity) {
    Port232::compilaMsgErroreGemOrv(message, text, capacity, FIDELITY_LAYOUT);
}

}  // namespace

// An accepted PCM answer is settled by polling with the same composed id. For any other answer,
// the message is the receipt and only OK settles it. The receipt is recorded as confirmed only
// when the result is 1.
int Port232::pagamentoDTP(long amount, const char* transactionId, const char* card,
                          char* description, std::size_t descriptionCapacity) {
    char composed[TRANSACTION_ID_SIZE];
    // Composed once so the payment and every status poll carry the same id.
    composeTransactionId(transactionId, composed, sizeof composed);
    unsigned char frame[MERCHANT_FRAME_SIZE];
    const int len =
        BuildMessageDTP(amount, MERCHANT_PAYMENT, composed, card, description, descriptionCapacity,
                        "", frame, sizeof frame, MERCHANT_MARKER, RUPP_ECOMM, "");
    MerchantExchange x(frame, len, MERCHANT_WAIT_SECONDS, "");
    if (!merchantExchange(x)) {
        concludeFailure(x.failure, FIDELITY_LAYOUT, TRN_KO, TRN_KO_MANC_CONN_HOST);
        return 0;
    }
    MerchantAnswer::Payment answer;
    MerchantAnswer::readPayment(x.clear, answer);
    char receipt[MERCHANT_RECEIPT_SIZE];
    int settled = MerchantAnswer::accepted(answer) ? 1 : 0;
    if (MerchantAnswer::toConfirm(answer)) {
        // The exchange is finished, so its errorText buffer is reused to receive the poll's check
        // error.
        settled = GetStatusPaymentDTP(amount, answer.terminalId, composed, card, description,
                                      receipt, sizeof receipt, x.errorText, sizeof x.errorText);
    } else {
        copyText(receipt, sizeof receipt, answer.message);
    }
    PelReplace(receipt, sizeof receipt, ";", "&");
    conclude(receipt, settled == 1 ? CONFERMATO : TRN_KO,
             settled == 1 ? TRN_KO_TRAN_NOERR : TRN_KO_KO_HOST);
    return settled;
}

int Port232::GetStatusPaymentDTP(long amount, const char* terminalId, const char* transactionId,
                                 const char* card, const char* description, char* text,
                                 std::size_t textCapacity, char* errorText,
                                 std::size_t errorCapacity) {
    // Without a text buffer nothing is sent.
    if (text == nullptr || textCapacity == 0) return 0;
    char carried[DESCRIPTION_SIZE];
    // Copied because the builder takes a writable description; the copy is cut to
    // DESCRIPTION_SIZE.
    copyText(carried, sizeof carried, MerchantCodes::text(description));
    unsigned char frame[MERCHANT_FRAME_SIZE];
    // Built once, and every poll sends this same frame.
    const int len =
        BuildMessageDTP(amount, MERCHANT_STATUS, transactionId, card, carried, sizeof carried,
                        terminalId, frame, sizeof frame, MERCHANT_MARKER, RUPP_ECOMM, "");
    const std::time_t start = std::time(nullptr);
    for (int cycle = 1;; ++cycle) {
        // A fresh exchange per cycle, so each poll connects anew.
        MerchantExchange x(frame, len, MERCHANT_WAIT_SECONDS, "");
        if (!merchantExchange(x)) {
            // Only a failed answer check points x.failure at x.errorText; connect, send and
            // decrypt failures leave errorText as it was.
            if (errorText != nullptr && x.failure == x.errorText)
                copyText(errorText, errorCapacity, x.errorText);
            failureText(x.failure, text, textCapacity);
            return 0;
        }
        MerchantAnswer::Status answer;
        MerchantAnswer::readStatus(x.clear, answer);
        // A settled answer is taken as it says whenever it came: a payment the server reports
        // paid is never turned into a time-out. Only a payment still pending at the limit is.
        if (!MerchantAnswer::pending(answer)) {
            Log::Pinpad::logInfo("%s %s Finished Cycle: %d", LOG_UNIT, TAG_STATUS, cycle);
            copyText(text, textCapacity, answer.message);
            // Returns 1 only when field 3 of the status message is OK.
            return std::strcmp(answer.outcome, MerchantAnswer::OUTCOME_OK) == 0 ? 1 : 0;
        }
        // Measured in whole seconds and checked after each poll, so a poll sent just before the
        // limit is still read. With Tmo_PagamentoDTP at 60, polls run 3 s and then 1 s apart, plus
        // exchange time, until 60 s have passed.
        if (std::time(nullptr) - start >= Tmo_PagamentoDTP) {
            Log::Pinpad::logWarn("GetStatusPaymentDTP: Terminato Attesa dati per timeout");
            failureText(TEMPO_CONFERMA_ESAURITO, text, textCapacity);
            return 0;
        }
        // The pause comes after the time check, so a timed-out wait returns without sleeping.
        Sleep(cycle == 1 ? FIRST_PAUSE_MS : NEXT_PAUSE_MS);
        Log::Pinpad::logInfo("%s %s Finished Cycle: %d", LOG_UNIT, TAG_STATUS, cycle);
    }
}
