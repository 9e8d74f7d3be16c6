// What the terminal driver's merchant-server units share: the operation-code table of both
// request builders and one exchange's inputs and results.
#pragma once

#include <cstddef>

#include "kelsid/driver/Port232.h"

namespace MerchantCodes {

// The operation code of a request, completing description (capacity bytes, cut to fit) as the
// code wants: the fidelity rows (payment, status) only when dtpRows; the reversal and result
// rows only with a pay-type text; every other number is an "ADP" payment.
const char* select(int operation, const char* payType, char* description, std::size_t capacity,
                   bool dtpRows);

// A missing text reads as empty.
inline const char* text(const char* value) {
    return value != nullptr ? value : "";
}

}  // namespace MerchantCodes

struct Port232::MerchantExchange {
    MerchantExchange(const unsigned char* frameBytes, int length, int wait, const char* prefix)
        : frame(frameBytes),
          frameLen(length),
          waitSeconds(wait),
          sendPrefix(prefix),
          decryptPrefix(prefix) {}

    const unsigned char* frame;
    int frameLen;                 // 0: the request could not be built
    int waitSeconds;              // per receive
    const char* sendPrefix;       // in front of the send failure line
    const char* decryptPrefix;    // in front of the decipher failure line
    const char* caller = "";      // tag of the TMO_PAGAMENTO_ADV line
    bool connectWarning = false;  // a failed connect is a warning (advanced payment)
    bool logAdvancedWait = false;
    const char* failure = "";  // the failure receipt's message when the exchange failed
    char errorText[MERCHANT_ERROR_SIZE] = {0};
    char answer[MERCHANT_ANSWER_SIZE] = {0};
    char clear[MERCHANT_FRAME_SIZE] = {0};  // the deciphered answer, clear header included
};
