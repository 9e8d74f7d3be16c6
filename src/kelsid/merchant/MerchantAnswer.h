// What kelsid reads in the merchant server's deciphered answers (clear header included): the
// '$' fields of a fidelity payment and of its status, the '-' text of an advanced payment, and
// the QR data the terminal shows. Pure readers over the callers' texts; every field is cut to
// its buffer.
#pragma once

#include <cstddef>

namespace MerchantAnswer {

constexpr std::size_t OUTCOME_SIZE = 10;        // outcome or status: 9 characters
constexpr std::size_t TYPE_SIZE = 4;            // transaction type: 3
constexpr std::size_t MESSAGE_SIZE = 1024;      // message for the cash register: 1023
constexpr std::size_t TERMINAL_ID_SIZE = 10;    // terminal id of a pending payment: 9
constexpr std::size_t TEXT_SIZE = 1024;         // answer text of an advanced payment: 1023
constexpr std::size_t DESCRIPTION_SIZE = 50;    // result description: 49
constexpr std::size_t PAYMENT_ID_SIZE = 200;    // payment id: 199
constexpr std::size_t QR_DATA_SIZE = 1000;      // QR data: 999
constexpr std::size_t QR_FIELD_SIZE = 1024;     // the Base64 field of the QR data: 1023
constexpr std::size_t DOT_FLAG_SIZE = 50;       // the dot flag of the QR data: 49
constexpr std::size_t RESULT_OUTCOME_SIZE = 3;  // outcome of a shown result: 2

// "OK": accepted, paid; "OX": waiting for the customer; "PCM": a payment still to confirm.
constexpr char OUTCOME_OK[] = "OK";
constexpr char OUTCOME_WAITING[] = "OX";
constexpr char TYPE_TO_CONFIRM[] = "PCM";

// A fidelity payment's answer: '$' fields 4 (outcome), 6 (type) and 7 (message), and field 1
// of the message (';') as the terminal id of a payment still to confirm.
struct Payment {
    char outcome[OUTCOME_SIZE];
    char type[TYPE_SIZE];
    char message[MESSAGE_SIZE];
    char terminalId[TERMINAL_ID_SIZE];
};
void readPayment(const char* clear, Payment& out);
bool accepted(const Payment& answer);
bool toConfirm(const Payment& answer);

// A status answer: '$' field 4 (status) and 6 (message), whose field 3 (';') is the final
// outcome.
struct Status {
    char status[OUTCOME_SIZE];
    char message[MESSAGE_SIZE];
    char outcome[OUTCOME_SIZE];
};
void readStatus(const char* clear, Status& out);
bool pending(const Status& answer);

// An advanced payment's answer: the text (';' field 4 of the frame) and its '-' fields.
struct Advanced {
    char text[TEXT_SIZE];
    char outcome[OUTCOME_SIZE];
    char description[DESCRIPTION_SIZE];
    char paymentId[PAYMENT_ID_SIZE];
    char qrData[QR_DATA_SIZE];
};
void readAdvanced(const char* clear, Advanced& out);
// The '-' fields of an answer text alone.
void readAdvancedText(const char* text, Advanced& out);

// The QR data as the terminal shows it, changed in place (capacity bytes): for a pay type above
// 6 its '|' field 2 is replaced by the bytes its Base64 text decodes to (an empty field leaves
// the data as it is); otherwise, by the dot flag ('|' field 4), '.' becomes '-' (flag empty
// and no "http" in the data, or flag "1") or the data stays (any other flag). 0 when a
// replacement did not fit (the data unchanged), else 1.
int prepareQrData(char* qrData, std::size_t capacity, int payType);

}  // namespace MerchantAnswer
