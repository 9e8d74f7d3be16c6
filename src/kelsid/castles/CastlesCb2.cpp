// CB2 request frames, check byte and tag reading of Castles terminals (see CastlesCb2.h).
#include "kelsid/castles/CastlesCb2.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/BoundedCopy.h"
#include "base/Hex.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/TerminalOperations.h"

namespace CastlesCb2 {

namespace {

// Frame type byte, written as the first two hex characters of a frame: the readiness request has
// its own, and every operation request shares the other.
constexpr int TYPE_READINESS = 0x01;
constexpr int TYPE_OPERATION = 0x05;
constexpr char READINESS_ITEMS[] = "DFFF6F083030303030303030";
// Every operation request starts with this same item text and differs only in the kind text
// appended after it.
constexpr char KIND_TAG[] = "DFFF7A01";
constexpr char KIND_TOTALS[] = "04";
constexpr char KIND_CLOSING[] = "06";
constexpr char KIND_PAYMENT[] = "07";
constexpr char KIND_REVERSAL[] = "08";
constexpr char PAYMENT_EXTRA[] = "DFFF6901FF9F0206";
constexpr int AMOUNT_DIGITS = 12;
constexpr std::size_t LENGTH_TEXT_SIZE = 16;
// Two hex characters per byte plus a NUL; the longest frame text built, a payment's 44 characters,
// fits with room to spare.
constexpr std::size_t FRAME_TEXT_SIZE = 2 * REQUEST_MAX_BYTES + 1;

// A length that starts with one of these is in the long form: the prefix goes into the
// tag-and-length text but not into the length digits.
constexpr char LONG_LENGTH_ONE[] = "81";  // one length byte follows
constexpr char LONG_LENGTH_TWO[] = "82";  // two length bytes follow
constexpr std::size_t LENGTH_CHARS = 2;
constexpr std::size_t TAG_TEXT_SIZE = 32;  // longest tag text the readers take, lowered
// Room for a tag, a long-length prefix, up to four length digits and the NUL.
constexpr std::size_t TAG_LENGTH_SIZE = TAG_TEXT_SIZE + 8;
constexpr std::size_t LENGTH_HEX_SIZE = 8;
// The fixed width read after the auth-code pattern: six bytes as hexadecimal text.
constexpr std::size_t AUTH_CODE_CHARS = 12;

// The items of op's request as hexadecimal text; empty for an op without a request.
std::string itemsOf(int op, long amount) {
    switch (op) {
        case READINESS:
            return READINESS_ITEMS;
        case TerminalOp::TOTALI:
            return std::string(KIND_TAG) + KIND_TOTALS;
        case TerminalOp::CHIUSURA:
            return std::string(KIND_TAG) + KIND_CLOSING;
        case TerminalOp::STORNO:
            return std::string(KIND_TAG) + KIND_REVERSAL;
        case TerminalOp::PAGAMENTO: {
            // An empty result makes BuildMessageCB2_Castles return 0; the bound keeps "%012ld"
            // within twelve digits, so digits never truncates.
            if (amount < 0 || amount > AMOUNT_MAX) return std::string();
            char digits[AMOUNT_DIGITS + 1];
            std::snprintf(digits, sizeof digits, "%012ld", amount);
            return std::string(KIND_TAG) + KIND_PAYMENT + PAYMENT_EXTRA + digits;
        }
        default:
            return std::string();
    }
}

}  // namespace

void appendBounded(char* out, std::size_t capacity, const char* text, std::size_t len) {
    if (out == nullptr || text == nullptr) return;
    const std::size_t held = strnlen(out, capacity);
    if (held < capacity) copyBounded(out + held, capacity - held, text, len);
}

int BuildMessageCB2_Castles(int op, long amount, char* frameHex, std::size_t capacity,
                            char* lengthText, std::size_t lengthSize) {
    const std::string items = itemsOf(op, amount);
    if (items.empty() || frameHex == nullptr) return 0;
    // The terminal's framing of a request: the item byte count goes out as four decimal
    // digits, two binary-coded decimal bytes.
    char frame[FRAME_TEXT_SIZE];
    const int type = op == READINESS ? TYPE_READINESS : TYPE_OPERATION;
    // Example: totals gives items "DFFF7A0104", ten characters or five bytes, so the frame is
    // "05", "0005" and the items, 16 characters.
    const int written = std::snprintf(frame, sizeof frame, "%02X%04d%s", type,
                                      static_cast<int>(items.size() / 2), items.c_str());
    // The whole frame must fit after what frameHex already holds, with its NUL, or frameHex stays
    // unchanged, so a frame is never appended in part; with no terminator held equals capacity and
    // the check fails too.
    const std::size_t held = strnlen(frameHex, capacity);
    if (written <= 0 || held + static_cast<std::size_t>(written) >= capacity) return 0;
    appendBounded(frameHex, capacity, frame, static_cast<std::size_t>(written));
    char length[LENGTH_TEXT_SIZE];
    // The count is in characters, twice the frame's bytes; the check byte is not part of it.
    std::snprintf(length, sizeof length, "%d", written);
    if (lengthText != nullptr) copyText(lengthText, lengthSize, length);
    return written;
}

unsigned char calculateLRC_Castles(const unsigned char* bytes, std::size_t count) {
    unsigned sum = 0;
    // Example: bytes 05 00 05 sum to 0x0A, giving 0xF6; a sum whose low byte is zero gives 0x100,
    // which the cast makes 0. Adding the result to the sum always leaves a low byte of zero.
    for (std::size_t i = 0; i < count; ++i) sum += bytes[i];
    return static_cast<unsigned char>(0x100u - (sum & 0xFFu));
}

const char* getMessageName(int op) {
    switch (op) {
        case TerminalOp::CHIUSURA:
            return "CHIUSURA";
        case TerminalOp::PAGAMENTO:
            return "PAGAMENTO";
        case TerminalOp::STORNO:
            return "STORNO";
        case TerminalOp::TOTALI:
            return "TOTALI";
        default:
            return "UNKNOWN";
    }
}

int GetTagLenFromString(const char* answerHex, const char* tag, char* lengthHex,
                        std::size_t lengthCapacity, char* tagAndLength, std::size_t tagCapacity) {
    if (answerHex == nullptr || tag == nullptr || *tag == '\0') return 0;
    // Only the first match counts, and the match is case-sensitive, so answerHex must use the same
    // case as tag.
    const char* at = std::strstr(answerHex, tag);
    if (at == nullptr) return 0;
    const char* after = at + std::strlen(tag);
    std::string prefix;
    std::size_t chars = LENGTH_CHARS;
    // Example: after tag "df70", the text "06" is a plain length, while "8190" gives length "90"
    // and tag-and-length "df708190".
    if (std::strncmp(after, LONG_LENGTH_ONE, LENGTH_CHARS) == 0) {
        prefix = LONG_LENGTH_ONE;
    } else if (std::strncmp(after, LONG_LENGTH_TWO, LENGTH_CHARS) == 0) {
        prefix = LONG_LENGTH_TWO;
        chars = 2 * LENGTH_CHARS;
    }
    const char* length = after + prefix.size();
    // Fewer length characters than needed before the end of answerHex means an incomplete length:
    // nothing is appended.
    if (strnlen(length, chars) < chars) return 0;
    const std::string lengthPart(length, chars);
    const std::string whole = std::string(tag) + prefix + lengthPart;
    // Both outputs are appended to, not replaced, so callers pass them empty.
    appendBounded(lengthHex, lengthCapacity, lengthPart.c_str(), lengthPart.size());
    appendBounded(tagAndLength, tagCapacity, whole.c_str(), whole.size());
    return 1;
}

int GetTagLenValueFromString(const char* answerHex, const char* tagAndLength, char* value,
                             std::size_t capacity, std::size_t width) {
    if (answerHex == nullptr || tagAndLength == nullptr || *tagAndLength == '\0') return 0;
    const char* at = std::strstr(answerHex, tagAndLength);
    if (at == nullptr) return 0;
    const char* start = at + std::strlen(tagAndLength);
    // The value must be wholly present; a cut answer gives 0 and value stays unchanged.
    if (strnlen(start, width) < width) return 0;
    appendBounded(value, capacity, start, width);
    return 1;
}

int getValueOfTag(const char* answerHex, const char* tag, char* value, std::size_t capacity) {
    char lowered[TAG_TEXT_SIZE] = {0};
    copyText(lowered, sizeof lowered, tag);
    // The search is case-sensitive, so the lower-case form is always searched, whatever case tag
    // is given in.
    for (char* c = lowered; *c != '\0'; ++c)
        if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
    char lengthHex[LENGTH_HEX_SIZE] = {0};
    char tagAndLength[TAG_LENGTH_SIZE] = {0};
    if (GetTagLenFromString(answerHex, lowered, lengthHex, sizeof lengthHex, tagAndLength,
                            sizeof tagAndLength) == 0) {
        Log::Pinpad::logWarn("getValueOfTag: Tag  %s is not present ", lowered);
        return 0;
    }
    const std::size_t digits = std::strlen(lengthHex);
    std::size_t length = 0;
    // lengthHex holds two or four hex digits; example "0104" gives 260 bytes, read as 520
    // characters of value.
    bool readable = Hex::isHexText(lengthHex, digits);
    for (std::size_t i = 0; readable && i < digits; ++i)
        length = length * 16 + static_cast<std::size_t>(Hex::digitValue(lengthHex[i]));
    if (!readable ||
        GetTagLenValueFromString(answerHex, tagAndLength, value, capacity, 2 * length) == 0) {
        Log::Pinpad::logWarn("getValueOfTag: Error Value of LEN");
        return 0;
    }
    return 1;
}

int getValueOfTag_AuthCode(const char* answerHex, const char* pattern, char* value,
                           std::size_t capacity) {
    // No length is read here: pattern already carries it, and exactly twelve characters must
    // follow.
    if (GetTagLenValueFromString(answerHex, pattern, value, capacity, AUTH_CODE_CHARS) == 0) {
        Log::Pinpad::logError("getValueOfTag_AuthCode: Error Value of LEN");
        return 0;
    }
    return 1;
}

}  // namespace CastlesCb2
