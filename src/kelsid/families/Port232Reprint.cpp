// The reprint exchange with an Ingenico-family terminal: the reprint request sent with its
// acknowledgement, one answer received, checked and acknowledged, then parsed into the receipt
// store.
#include <cstring>
#include <string>

#include "kelsid/driver/Port232.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"

namespace {

constexpr char TAG_UNIT[] = "[fz_pinpadthread]";
constexpr char TAG_REPRINT[] = "[ReceiveReceipt_Message_From_POS]";
constexpr int REPRINT_FIRST_BYTES = 15;  // up to the receipt length; lengthened from it
constexpr std::size_t ACK_ANSWER_SIZE = 16;
// The parser's outputs a reprint answer does not use.
constexpr std::size_t SCRATCH_SIZE = 8;

// The request's text for the log line: its bytes up to the first NUL, within its length.
std::string shownRequest(const char* request, int length) {
    if (request == nullptr || length <= 0) return std::string();
    return std::string(request, strnlen(request, static_cast<std::size_t>(length)));
}

}  // namespace

int Port232::ReceiveReceipt_Message_From_POS(const char* request, int length, int op) {
    Log::Pinpad::logInfo("%s %s Calling inviaRiceviRS232_Gemalto_Telium", TAG_UNIT, TAG_REPRINT);
    char ackAnswer[ACK_ANSWER_SIZE] = {0};
    // A missing request ends the exchange as one the terminal does not acknowledge.
    if (request == nullptr || length <= 0 ||
        inviaRiceviRS232_Gemalto_Telium(op, request, length, ackAnswer, sizeof ackAnswer,
                                        ACK_WAIT_SECONDS) == 0) {
        Log::Pinpad::logWarn(
            "operazioneEMVIngenicoTelium: Non è stato possibile inviare su RS232/ETH il "
            "messaggio: %s",
            shownRequest(request, length).c_str());
        return 0;
    }
    char answer[REPRINT_ANSWER_SIZE] = {0};
    int received = 0;
    AttendiDati(op, REPRINT_FIRST_BYTES, Tmo_Pagamento, answer, sizeof answer, &received);
    if (received <= 0) return 0;
    if (verificaMsg(answer, received, op) == 0) {
        inviaNACK_Gemalto_Telium();
        return 0;
    }
    inviaACK_Gemalto_Telium();
    char scratchAnswer[SCRATCH_SIZE] = {0};
    char scratchLength[ANSWER_LENGTH_SIZE] = {0};
    char scratchOutcome[OUTCOME_SIZE] = {0};
    char scratchRecord[SCRATCH_SIZE] = {0};
    return scomponiMsgInIngenico(op, answer, received, scratchAnswer, sizeof scratchAnswer,
                                 scratchLength, scratchOutcome, scratchRecord,
                                 sizeof scratchRecord);
}
