// Advanced (mobile-wallet) payments with the merchant server: the PAD, SAD and PAR requests,
// the payment, its reversal and the result request.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/BoundedCopy.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/front/ResultStore.h"
#include "kelsid/merchant/MerchantAnswer.h"
#include "kelsid/merchant/Port232Merchant.h"
#include "kelsid/setup/KelsidConstants.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/KelsidText.h"
#include "wire/ResultCodes.h"

namespace {

constexpr char TAG_PAYMENT[] = "[pagamentoAdvancedInternal]";
constexpr char TAG_REVERSAL[] = "[stornoAdvancedPayInternal]";
constexpr char TAG_RESULT[] = "[pagamentoADVgetResult]";
constexpr char TAG_REQUEST[] = "[AdvancedRequest]";
constexpr int ADVANCED_LAYOUT = -5;  // failure receipt of an advanced payment
// The value of SHOW_QRCODE_POS that sends an OX payment's QR code to the terminal; any other value
// leaves the cash register to show it.
constexpr int SHOWN_ON_TERMINAL = 1;
constexpr int DECIMAL = 10;
// Room for any int in decimal, sign included (at most 11 characters).
constexpr std::size_t NUMBER_TEXT_SIZE = 16;

// The fields of a PAD, SAD or PAR request.
struct AdvancedRequest {
    // The defaults are zeroed, so a field the request lacks stays empty or 0.
    int payType = 0;
    char ticket[12] = {0};
    char freeA[Port232::FREE_FIELD_SIZE] = {0};
    char freeB[Port232::FREE_FIELD_SIZE] = {0};
    long amount = 0;
    char card[Port232::MERCHANT_FIELD_SIZE] = {0};  // PAR: the payment id
};

// Reads the field into 12 bytes and parses it in base 10; a missing or non-numeric field gives 0.
long numberField(int n, const char* request) {
    char digits[12] = {0};
    Kelsid::getFieldCSV(n, request, digits, static_cast<int>(sizeof digits));
    return std::strtol(digits, nullptr, DECIMAL);
}

// Reads field 2 (pay type), 4 (ticket), 5 and 6 (free fields), 8 (amount) and 9 (card, or the
// payment id for PAR); fields 1, 3 and 7 are not read.
AdvancedRequest readRequest(const char* request) {
    AdvancedRequest r;
    const char* text = MerchantCodes::text(request);
    r.payType = static_cast<int>(numberField(2, text));
    Kelsid::getFieldCSV(4, text, r.ticket, static_cast<int>(sizeof r.ticket));
    Kelsid::getFieldCSV(5, text, r.freeA, static_cast<int>(sizeof r.freeA));
    Kelsid::getFieldCSV(6, text, r.freeB, static_cast<int>(sizeof r.freeB));
    r.amount = numberField(8, text);
    Kelsid::getFieldCSV(9, text, r.card, static_cast<int>(sizeof r.card));
    Log::Pinpad::logInfo("%s %s PayType: %d Ticket: %s Importo: %ld", Port232::LOG_UNIT,
                         TAG_REQUEST, r.payType, r.ticket, r.amount);
    return r;
}

void numberText(int number, char* out, std::size_t capacity) {
    std::snprintf(out, capacity, "%d", number);
}

}  // namespace

// Used only for log lines: pay types 2, 4 and 6 have names, and every other value logs as UNKNOWN
// OPERATION.
const char* Port232::MapOperationType_adv(int payType) {
    switch (payType) {
        case 2:
            return "SATISPAY AMOUNT MATCH";
        case 4:
            return "SATISPAY QRCODE";
        case 6:
            return "TINABA PAY QRCODE";
        default:
            return "UNKNOWN OPERATION";
    }
}

// The return value is dropped; the outcome is what conclude records inside the call.
void Port232::pagamentoADV(const char* request) {
    const AdvancedRequest r = readRequest(request);
    pagamentoAdvancedInternal(r.amount, r.card, r.freeA, r.freeB, r.payType);
}

void Port232::stornoADV(const char* request) {
    const AdvancedRequest r = readRequest(request);
    // Field 5 is read and goes nowhere; field 6 is the payment reference.
    stornoAdvancedPayInternal(r.amount, r.card, r.freeB, r.freeA, r.payType);
}

// Both the result text and the return value are dropped; pagamentoADVgetResult records the receipt
// and outcome itself through conclude.
void Port232::pagamentoADVResultRetrieve(const char* request) {
    const AdvancedRequest r = readRequest(request);
    char result[MERCHANT_RESULT_SIZE];
    pagamentoADVgetResult(r.amount, r.card, r.freeA, r.freeB, r.payType, result, sizeof result);
}

// Sends the payment and then acts on the outcome. OK is recorded as confirmed and returns 1. Any
// outcome other than OK or OX is a host KO and returns 0. OX either hands over to
// ManageQrCodeTransaction, or is recorded as waiting and returns 1 although nothing is paid yet.
int Port232::pagamentoAdvancedInternal(long amount, const char* card, const char* freeA,
                                       const char* freeB, int payType) {
    Log::Pinpad::logInfo("%s %s Richiesta operazione di %s", LOG_UNIT, TAG_PAYMENT,
                         MapOperationType_adv(payType));
    // Starts empty because select appends to it: pay type 2 adds the Satispay text (SAP), 5 adds
    // the wallet text (CMW), and 4, for example, adds "PayType=4" with code ADP.
    char description[DESCRIPTION_SIZE] = {0};
    char qrFlag[NUMBER_TEXT_SIZE];
    numberText(SHOW_QRCODE_POS, qrFlag, sizeof qrFlag);
    // A frame that could not be built has length 0, and merchantExchange then fails without
    // connecting.
    unsigned char frame[MERCHANT_FRAME_SIZE];
    // A payment carries no pay-type text: pay types -333 and -70 are "ADP" payments.
    const int len =
        BuildMessageADV(amount, payType, "", card, description, sizeof description, qrFlag,
                        RUPP_ECOMM, MERCHANT_MARKER, frame, sizeof frame, "", freeA, freeB);
    MerchantExchange x(frame, len, TMO_PAGAMENTO_ADV, "pagamentoAdvancedInternal: ");
    x.caller = TAG_PAYMENT;
    // With these flags a connect failure is logged as a warning, and the wait time is logged under
    // this caller's tag.
    x.connectWarning = true;
    x.logAdvancedWait = true;
    if (!merchantExchange(x)) {
        // The failure text becomes a receipt with the advanced layout, recorded as KO for a
        // missing host connection.
        concludeFailure(x.failure, ADVANCED_LAYOUT, TRN_KO, TRN_KO_MANC_CONN_HOST);
        return 0;
    }
    MerchantAnswer::Advanced answer;
    MerchantAnswer::readAdvanced(x.clear, answer);
    // Records the answer text as the receipt at once; the OK, KO and waiting branches record it
    // again through conclude, while the terminal-QR branch calls no conclude here.
    setcScontr(answer.text, false);
    if (std::strcmp(answer.outcome, MerchantAnswer::OUTCOME_OK) == 0) {
        conclude(answer.text, CONFERMATO, TRN_KO_TRAN_NOERR);
        return 1;
    }
    // An empty outcome, as when the answer lacks the field, also lands here as a host KO.
    if (std::strcmp(answer.outcome, MerchantAnswer::OUTCOME_WAITING) != 0) {
        conclude(answer.text, TRN_KO, TRN_KO_KO_HOST);
        return 0;
    }
    if (SHOW_QRCODE_POS == SHOWN_ON_TERMINAL) {
        Log::Pinpad::logInfo("%s %s Send QRCode to pos", LOG_UNIT, TAG_PAYMENT);
        char receipt[MERCHANT_RECEIPT_SIZE] = {0};
        return ManageQrCodeTransaction(answer.text, amount, card, receipt, sizeof receipt, freeA,
                                       freeB, payType);
    }
    Log::Pinpad::logInfo(
        "%s %s Transaction is in wait state as client has to confirm it using mobile phone",
        LOG_UNIT, TAG_PAYMENT);
    Log::Pinpad::logInfo("%s %s Cash counter will show qrCode", LOG_UNIT, TAG_PAYMENT);
    // ATT_CONF with no error code: the payment waits for the customer to confirm it on the phone.
    conclude(answer.text, ATT_CONF, TRN_KO_TRAN_NOERR);
    return 1;
}

// The pay type goes as text, so select takes its reversal row: pay type 2 gives SAS with the
// Satispay reversal text, and any other gives ADS with "PayType=" and the number.
int Port232::stornoAdvancedPayInternal(long amount, const char* card, const char* reference,
                                       const char* /*spare*/, int payType) {
    Log::Pinpad::logInfo("%s %s Richiesta operazione di STORNO %s", LOG_UNIT, TAG_REVERSAL,
                         MapOperationType_adv(payType));
    char payTypeText[NUMBER_TEXT_SIZE];
    numberText(payType, payTypeText, sizeof payTypeText);
    char description[DESCRIPTION_SIZE] = {0};
    unsigned char frame[MERCHANT_FRAME_SIZE];
    const int len =
        BuildMessageDTP(amount, MERCHANT_REVERSAL, reference, card, description, sizeof description,
                        "", frame, sizeof frame, MERCHANT_MARKER, RUPP_ECOMM, payTypeText);
    // Waits MERCHANT_WAIT_SECONDS rather than TMO_PAGAMENTO_ADV, and a connect failure is logged
    // as an error.
    MerchantExchange x(frame, len, MERCHANT_WAIT_SECONDS, "stornoAdvancedPayInternal: ");
    if (!merchantExchange(x)) {
        concludeFailure(x.failure, ADVANCED_LAYOUT, TRN_KO, TRN_KO_MANC_CONN_HOST);
        return 0;
    }
    MerchantAnswer::Advanced answer;
    MerchantAnswer::readAdvanced(x.clear, answer);
    // Only OK confirms; an OX answer is not waited on here and is recorded as a host KO.
    const bool ok = std::strcmp(answer.outcome, MerchantAnswer::OUTCOME_OK) == 0;
    conclude(answer.text, ok ? CONFERMATO : TRN_KO, ok ? TRN_KO_TRAN_NOERR : TRN_KO_KO_HOST);
    return ok ? 1 : 0;
}

int Port232::pagamentoADVgetResult(long amount, const char* paymentId, const char* freeA,
                                   const char* freeB, int payType, char* result,
                                   std::size_t resultCapacity) {
    Log::Pinpad::logInfo("%s %s Richiesta operazione di GET RESULT FROM SERVER", LOG_UNIT,
                         TAG_RESULT);
    // Without a result buffer nothing is sent and nothing is recorded.
    if (result == nullptr || resultCapacity == 0) return 0;
    result[0] = '\0';
    char payTypeText[NUMBER_TEXT_SIZE];
    numberText(payType, payTypeText, sizeof payTypeText);
    char description[DESCRIPTION_SIZE] = {0};
    unsigned char frame[MERCHANT_FRAME_SIZE];
    // The payment id goes in the reference slot and the card is empty; the pay type text selects
    // the GSA row.
    const int len = BuildMessageADV(amount, MERCHANT_RESULT, paymentId, "", description,
                                    sizeof description, "", RUPP_ECOMM, MERCHANT_MARKER, frame,
                                    sizeof frame, payTypeText, freeA, freeB);
    MerchantExchange x(frame, len, TMO_PAGAMENTO_ADV, "");
    x.decryptPrefix = "pagamentoADVgetResult: ";
    if (!merchantExchange(x)) {
        // The failure receipt is written into the caller's buffer and then recorded from it.
        compilaMsgErroreGemOrv(x.failure, result, resultCapacity, ADVANCED_LAYOUT);
        conclude(result, TRN_KO, TRN_KO_MANC_CONN_HOST);
        return 0;
    }
    MerchantAnswer::Advanced answer;
    MerchantAnswer::readAdvanced(x.clear, answer);
    // The caller gets the answer text cut to resultCapacity, and that same text is what conclude
    // records.
    copyText(result, resultCapacity, answer.text);
    const bool ok = std::strcmp(answer.outcome, MerchantAnswer::OUTCOME_OK) == 0;
    conclude(result, ok ? CONFERMATO : TRN_KO, ok ? TRN_KO_TRAN_NOERR : TRN_KO_KO_HOST);
    return ok ? 1 : 0;
}
