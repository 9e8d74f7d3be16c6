// The terminal driver's CB2 exchange with a Castles terminal: one request frame out with its
// check byte, one answer in, its length read from its head.
#include <cstring>
#include <string>

#include "base/Hex.h"
#include "kelsid/castles/CastlesCb2.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/setup/KelsidConstants.h"
#include "kelsid/setup/KelsidLogs.h"

namespace {

constexpr const char* TAG_UNIT = Port232::LOG_UNIT;
constexpr char TAG_EXCHANGE[] = "[SendReceive_Castles]";
constexpr int ANSWER_PAUSE_MS = 1000;  // the terminal's time to take the request
// Two bytes as hexadecimal text take four characters, and the fifth holds the terminator.
constexpr std::size_t LENGTH_HEX_SIZE = 5;
// Raw bytes of the longest answer an operation's hexadecimal buffer holds.
constexpr std::size_t ANSWER_MAX_BYTES = CastlesCb2::ANSWER_HEX_SIZE / 2;
// This is the shift that puts the first length byte above the second.
constexpr int BYTE_BITS = 8;

// Adds code to the end of errorCode, within capacity characters.
void appendCode(char* errorCode, std::size_t capacity, const char* code) {
    CastlesCb2::appendBounded(errorCode, capacity, code, std::strlen(code));
}

}  // namespace

// Sends the frame, waits ANSWER_PAUSE_MS, reads the head, then reads the rest by the length the
// head gives, and returns the whole answer as hexadecimal text. It returns 0 with TRN_KO_TMO_TRN
// when the frame cannot be built or sent, when the head comes short, or when the answer would not
// fit. A check-byte mismatch only adds TRN_KO_KO_HOST and still returns 1 with the answer.
int Port232::SendReceive_Castles(int op, const char* frameHex, int frameHexLength, char* answerHex,
                                 std::size_t answerCapacity, int* answerHexLength,
                                 int timeoutSeconds, int descriptor, char* errorCode,
                                 std::size_t errorCapacity) {
    unsigned char request[CastlesCb2::REQUEST_MAX_BYTES] = {0};
    // Each byte takes two hex characters, and an odd last character is dropped, so 11 characters
    // give 5 bytes.
    const std::size_t count = frameHexLength > 0 ? static_cast<std::size_t>(frameHexLength) / 2 : 0;
    // count must stay below the buffer size because the check byte is written at request[count]
    // and count + 1 bytes go out.
    const bool built = frameHex != nullptr && count > 0 && count < sizeof request &&
                       Hex::decode(frameHex, count, request);
    if (built) request[count] = CastlesCb2::calculateLRC_Castles(request, count);
    if (!built || PutDati_v2(reinterpret_cast<const char*>(request), static_cast<int>(count + 1),
                             descriptor) != 1) {
        appendCode(errorCode, errorCapacity, TRN_KO_TMO_TRN);
        Log::Pinpad::logError("SendReceive_Castles: Error sending message");
        return 0;
    }
    Log::Pinpad::logInfo("%s %s Complete message has been sent: %s", TAG_UNIT, TAG_EXCHANGE,
                         frameHex);
    Sleep(ANSWER_PAUSE_MS);
    Log::Pinpad::logInfo("%s %s Now trying to receive message", TAG_UNIT, TAG_EXCHANGE);
    unsigned char answer[ANSWER_MAX_BYTES + 1] = {0};
    int received = 0;
    AttendiDati_v2(op, static_cast<int>(CastlesCb2::HEAD_BYTES), timeoutSeconds,
                   reinterpret_cast<char*>(answer), CastlesCb2::HEAD_BYTES + 1, &received,
                   descriptor);
    // Only a complete head gives the length bytes that the second read depends on.
    if (received != static_cast<int>(CastlesCb2::HEAD_BYTES)) {
        appendCode(errorCode, errorCapacity, TRN_KO_TMO_TRN);
        Log::Pinpad::logError("SendReceive_Castles: Error reading message");
        return 0;
    }
    Log::Pinpad::logInfo("%s %s Received 3 bytes", TAG_UNIT, TAG_EXCHANGE);
    // The terminal's framing of an answer: the item byte count as one binary number, most
    // significant byte first.
    const std::size_t items = (static_cast<std::size_t>(answer[1]) << BYTE_BITS) | answer[2];
    char lengthHex[LENGTH_HEX_SIZE] = {0};
    Hex::encode(answer + 1, 2, lengthHex);
    Log::Pinpad::logInfo("%s %s Len in HEx is %s", TAG_UNIT, TAG_EXCHANGE, lengthHex);
    // For example, length bytes 0x01 0x2C give 300 items, so total is HEAD_BYTES + 300 +
    // CHECK_BYTES.
    const std::size_t total = CastlesCb2::HEAD_BYTES + items + CastlesCb2::CHECK_BYTES;
    Log::Pinpad::logInfo("%s %s Received Message total len is %d", TAG_UNIT, TAG_EXCHANGE,
                         static_cast<int>(total));
    // answer has one byte more than ANSWER_MAX_BYTES because the second read is given room for
    // total + 1 bytes. 2 * total must stay below answerCapacity so that the terminator at
    // answerHex[2 * total] fits.
    if (total > ANSWER_MAX_BYTES || 2 * total >= answerCapacity || answerHex == nullptr) {
        appendCode(errorCode, errorCapacity, TRN_KO_TMO_TRN);
        Log::Pinpad::logError("SendReceive_Castles: answer of %d bytes does not fit its buffer",
                              static_cast<int>(total));
        return 0;
    }
    AttendiDati_v2(op, static_cast<int>(items + CastlesCb2::CHECK_BYTES), timeoutSeconds,
                   reinterpret_cast<char*>(answer + CastlesCb2::HEAD_BYTES),
                   items + CastlesCb2::CHECK_BYTES + 1, &received, descriptor);
    // The count that came is not checked: the buffer was zeroed, so bytes that did not come
    // stay 0.
    const std::size_t checked = total - CastlesCb2::CHECK_BYTES;
    // The check byte covers every byte before it, head included, and is compared with the first
    // byte after them.
    if (CastlesCb2::calculateLRC_Castles(answer, checked) == answer[checked]) {
        Log::Pinpad::logInfo("%s %s LRC Matched", TAG_UNIT, TAG_EXCHANGE);
    } else {
        appendCode(errorCode, errorCapacity, TRN_KO_KO_HOST);
        Log::Pinpad::logError("SendReceive_Castles: LRC didn't Match");
    }
    // The head and the check byte are encoded too, so the text starts with the head.
    Hex::encode(answer, total, answerHex);
    answerHex[2 * total] = '\0';
    if (answerHexLength != nullptr) *answerHexLength = static_cast<int>(2 * total);
    Log::Pinpad::logInfo("%s %s Received message %s", TAG_UNIT, TAG_EXCHANGE, answerHex);
    return 1;
}
