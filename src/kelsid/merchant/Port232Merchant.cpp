// The terminal driver's requests to the merchant server: the two request builders over the one
// operation-code table, the answer check, one exchange (connect, send, receive, check,
// decipher) and how a run records its receipt and outcome.
#include "kelsid/merchant/Port232Merchant.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/BoundedCopy.h"
#include "base/Checksum.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/front/ResultStore.h"
#include "kelsid/setup/KelsidConstants.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/ReceiptText.h"

namespace {

constexpr char DTP_FOOTER[] = "Kollumbra Transaction footer";
constexpr char ADV_FOOTER[] = "Kollumbra Transaction footer. Advanced payment message";
// DTP body: amount, transaction id, code, card, description, timeout, terminal id and footer. The
// ADV body below puts the QR flag where the terminal id is and adds the two free fields after the
// footer.
constexpr char DTP_BODY_FORMAT[] = "%ld;%s;%s;%s;%s;%d;%s;%s;";
constexpr char ADV_BODY_FORMAT[] = "%ld;%s;%s;%s;%s;%d;%s;%s;%s;%s;";
// Sent as the header's third field, between the RUPP and the body.
constexpr char LENGTH_PLACEHOLDER[] = "***";
// %.*s prints at most 16 characters of the RUPP, so a longer one is cut and a null one is empty.
constexpr int RUPP_CHARS = 16;
// An answer ends in two decimal digits that must equal CalcolaMac over the bytes before them.
constexpr int CHECK_DIGITS = 2;
constexpr int DECIMAL = 10;

constexpr char DEFAULT_DESCRIPTION[] = "Payment with Fidelity Card";
constexpr char SATISPAY_PAYMENT[] = "Payment with Fidelity Card SATISPAY";
constexpr char SATISPAY_REVERSAL[] = "Storno with Fidelity Card SATISPAY";
constexpr char WALLET_PAYMENT[] = "Payment with tarvo mobile wallet";
constexpr char PAY_TYPE_LABEL[] = "PayType=";
// Pay type 2, the Satispay amount match, and pay type 5, the own wallet, have their own rows and
// texts in select.
constexpr int SATISPAY_AMOUNT_MATCH = 2;
constexpr int OWN_WALLET = 5;

// Appends after the current text; a text that already fills capacity with no terminator gets
// nothing appended and 0 is returned.
std::size_t appendText(char* text, std::size_t capacity, const char* tail) {
    const std::size_t used = strnlen(text, capacity);
    return used < capacity ? copyText(text + used, capacity - used, tail) : 0;
}

void appendPayType(char* text, std::size_t capacity, const char* payType) {
    appendText(text, capacity, PAY_TYPE_LABEL);
    appendText(text, capacity, payType);
}

// For example, number 4 appends "PayType=4".
void appendNumber(char* text, std::size_t capacity, int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", number);
    appendPayType(text, capacity, digits);
}

// The header, the body and the cipher of a request; its length or 0 (logged with logLine).
int sealFrame(const char* marker, const char* rupp, const char* body, unsigned char* out,
              std::size_t outCapacity, bool advanced) {
    char plain[Port232::MERCHANT_FRAME_SIZE];
    const int len = std::snprintf(plain, sizeof plain, "%s;%.*s;%s;%s", marker, RUPP_CHARS,
                                  rupp != nullptr ? rupp : "", LENGTH_PLACEHOLDER, body);
    int sealed = 0;
    if (len > 0 && static_cast<std::size_t>(len) < sizeof plain &&
        Port232::CifraMsg(marker, rupp, reinterpret_cast<const unsigned char*>(plain), len, out,
                          outCapacity, &sealed) == 1) {
        const int total = Port232::finishFrame(marker, out, sealed, outCapacity);
        if (total > 0) return total;
    }
    if (advanced) {
        Log::Pinpad::logError("BuildMessageADV: Unable to Encrypt Message: %s", plain);
    } else {
        Log::Pinpad::logError("Unable to Encrypt Message: %s", plain);
    }
    return 0;
}

}  // namespace

namespace MerchantCodes {

// Checks run in order and the first match wins. With dtpRows, payment is DTP (the default
// description only when empty) and status is GST. Reversal with pay type "2" is SAS, and with
// another pay type ADS. Result with a pay type is GSA, operation 5 is CMW, and anything else is
// ADP. Every row except DTP and GST appends to the description, which must not be null.
const char* select(int operation, const char* payType, char* description, std::size_t capacity,
                   bool dtpRows) {
    const bool hasPayType = payType != nullptr && payType[0] != '\0';
    if (dtpRows && operation == Port232::MERCHANT_PAYMENT) {
        if (description[0] == '\0') copyText(description, capacity, DEFAULT_DESCRIPTION);
        return "DTP";
    }
    // The status row leaves the description as the caller gave it.
    if (dtpRows && operation == Port232::MERCHANT_STATUS) return "GST";
    if (operation == SATISPAY_AMOUNT_MATCH) {
        appendText(description, capacity, SATISPAY_PAYMENT);
        return "SAP";
    }
    // The reversal and result rows need the pay type as text; without it they are payments.
    if (operation == Port232::MERCHANT_REVERSAL && hasPayType) {
        if (std::strtol(payType, nullptr, DECIMAL) == SATISPAY_AMOUNT_MATCH) {
            appendText(description, capacity, SATISPAY_REVERSAL);
            return "SAS";
        }
        appendPayType(description, capacity, payType);
        return "ADS";
    }
    if (operation == Port232::MERCHANT_RESULT && hasPayType) {
        appendPayType(description, capacity, payType);
        return "GSA";
    }
    if (operation == OWN_WALLET) {
        appendText(description, capacity, WALLET_PAYMENT);
        return "CMW";
    }
    // The fallback: operation 4 appends "PayType=4" and returns ADP.
    appendNumber(description, capacity, operation);
    return "ADP";
}

}  // namespace MerchantCodes

// Returns 0 on a null or zero-capacity description, a null output, a body that does not fit
// MERCHANT_FRAME_SIZE, or a failed seal; otherwise it returns the sealed frame length.
int Port232::BuildMessageDTP(long amount, int operation, const char* transactionId,
                             const char* card, char* description, std::size_t descriptionCapacity,
                             const char* terminalId, unsigned char* out, std::size_t outCapacity,
                             const char* marker, const char* rupp, const char* payType) {
    if (description == nullptr || descriptionCapacity == 0 || out == nullptr) return 0;
    const char* code =
        MerchantCodes::select(operation, payType, description, descriptionCapacity, true);
    char body[MERCHANT_FRAME_SIZE];
    const int len =
        std::snprintf(body, sizeof body, DTP_BODY_FORMAT, amount,
                      MerchantCodes::text(transactionId), code, MerchantCodes::text(card),
                      description, Tmo_PagamentoDTP, MerchantCodes::text(terminalId), DTP_FOOTER);
    // A cut body would reach the server incomplete, so it gives 0 instead.
    if (len < 0 || static_cast<std::size_t>(len) >= sizeof body) return 0;
    return sealFrame(marker, rupp, body, out, outCapacity, false);
}

int Port232::BuildMessageADV(long amount, int operation, const char* reference, const char* card,
                             char* description, std::size_t descriptionCapacity, const char* qrFlag,
                             const char* rupp, const char* marker, unsigned char* out,
                             std::size_t outCapacity, const char* payTypeText, const char* freeA,
                             const char* freeB) {
    if (description == nullptr || descriptionCapacity == 0 || out == nullptr) return 0;
    const char* code =
        MerchantCodes::select(operation, payTypeText, description, descriptionCapacity, false);
    char body[MERCHANT_FRAME_SIZE];
    const int len = std::snprintf(
        body, sizeof body, ADV_BODY_FORMAT, amount, MerchantCodes::text(reference), code,
        MerchantCodes::text(card), description, Tmo_PagamentoDTP, MerchantCodes::text(qrFlag),
        ADV_FOOTER, MerchantCodes::text(freeA), MerchantCodes::text(freeB));
    if (len < 0 || static_cast<std::size_t>(len) >= sizeof body) return 0;
    return sealFrame(marker, rupp, body, out, outCapacity, true);
}

// For example, a 50-byte answer that starts with the marker passes when its last two characters,
// read as a decimal number, equal CalcolaMac over its first 48 bytes. On failure, errorText gets
// MERCHANT_SERVER_ERROR or CRC_ERRATO and 0 is returned.
int Port232::VerifyMsgDTP(const char* answer, int length, const char* marker, char* errorText,
                          std::size_t errorCapacity) {
    const std::size_t markerLen = marker != nullptr ? std::strlen(marker) : 0;
    if (answer == nullptr || length < 0 || static_cast<std::size_t>(length) < markerLen ||
        std::memcmp(answer, marker, markerLen) != 0) {
        copyText(errorText, errorCapacity, MERCHANT_SERVER_ERROR);
        Log::Pinpad::logError("Merchant Server Error");
        return 0;
    }
    char received[CHECK_DIGITS + 1] = {0};
    // Clamped at 0 so a one-byte answer copies only its single byte and nothing before answer is
    // read; at most two bytes are copied, so received stays terminated.
    const int body = length >= CHECK_DIGITS ? length - CHECK_DIGITS : 0;
    std::memcpy(received, answer + body, static_cast<std::size_t>(length - body));
    const int computed = CalcolaMac(body, answer);
    // The length test comes after the copy, so even a too-short answer logs what it held; strtol
    // reads non-digits as 0.
    if (length < CHECK_DIGITS || std::strtol(received, nullptr, DECIMAL) != computed) {
        copyText(errorText, errorCapacity, CRC_ERRATO);
        Log::Pinpad::logError("ERROR CALCO MAC: Received: %s , Calculated: %d", received, computed);
        return 0;
    }
    return 1;
}

bool Port232::merchantExchange(MerchantExchange& x) {
    // A request that could not be built is never sent: nothing would answer it.
    if (x.frameLen <= 0) {
        x.failure = MERCHANT_SERVER_ERROR;
        return false;
    }
    // Every exchange opens its own connection to the configured server, with MERCHANT_CONNECT_MS.
    if (ConnettiHostDTP(MERCHANT_CONNECT_MS, IP_SSA_SERVER, PORT_SSA_SERVER) != 1) {
        if (x.connectWarning) {
            Log::Pinpad::logWarn("Unable to connect with server %s:%i", IP_SSA_SERVER,
                                 PORT_SSA_SERVER);
        } else {
            Log::Pinpad::logError("Unable to connect with server %s:%i", IP_SSA_SERVER,
                                  PORT_SSA_SERVER);
        }
        x.failure = ERRORE_SOCKET;
        return false;
    }
    if (x.logAdvancedWait)
        Log::Pinpad::logInfo("%s %s TMO_PAGAMENTO_ADV %d", LOG_UNIT, x.caller, TMO_PAGAMENTO_ADV);
    unsigned int received = 0;
    // received is set to the answer's byte count, which the check and the decipher then use as its
    // length.
    if (inviaRicevi(reinterpret_cast<const char*>(x.frame), static_cast<unsigned>(x.frameLen),
                    x.answer, sizeof x.answer, &received, 0, 0, x.waitSeconds, MERCHANT_MARKER,
                    1) != 1) {
        Log::Pinpad::logError("%sUnable to send message %s:%i", x.sendPrefix, IP_SSA_SERVER,
                              PORT_SSA_SERVER);
        x.failure = ERRORE_MESSAGGIO;
        return false;
    }
    // The check runs on the ciphered bytes before deciphering; its error text stays in
    // x.errorText, and x.failure then points at it.
    if (VerifyMsgDTP(x.answer, static_cast<int>(received), MERCHANT_MARKER, x.errorText,
                     sizeof x.errorText) != 1) {
        x.failure = x.errorText;
        return false;
    }
    if (DeCifraMsg(MERCHANT_MARKER, RUPP_ECOMM, reinterpret_cast<unsigned char*>(x.answer),
                   static_cast<int>(received), reinterpret_cast<unsigned char*>(x.clear),
                   sizeof x.clear) != 1) {
        Log::Pinpad::logError("%sUnable to Decrypt Message: %s", x.decryptPrefix, x.answer);
        x.failure = MSG_RICEVUTO_NON_VALIDO;
        return false;
    }
    return true;
}

void Port232::conclude(const char* receipt, int state, const char* code) {
    // The receipt first: a cash register that reads the final state finds its receipt.
    setcScontr(receipt, false);
    merchantOutcome_ = EndRule::outcomeOf(state, code);
}

// The message becomes a receipt in the given layout, such as 11 for fidelity and -5 for advanced
// payments, and is recorded with the state and code.
void Port232::concludeFailure(const char* message, int layout, int state, const char* code) {
    char receipt[MERCHANT_RECEIPT_SIZE];
    compilaMsgErroreGemOrv(message, receipt, sizeof receipt, layout);
    conclude(receipt, state, code);
}
