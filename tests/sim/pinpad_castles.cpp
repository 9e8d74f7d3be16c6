// CB2 frames of the emulated Castles terminal (see pinpad_castles.h).
#include "sim/pinpad_castles.h"

#include <cstdlib>

namespace pinpadsim {
namespace castles {

namespace {

constexpr std::size_t kShortLengthMax = 0x7F;
constexpr std::size_t kOneByteMax = 0xFF;
constexpr unsigned char kOneByteLength = 0x81;
constexpr unsigned char kTwoByteLength = 0x82;
// Each receipt record puts three unused zero bytes before its text, and its length byte counts
// them.
constexpr std::size_t kUnusedLineBytes = 3;
constexpr std::size_t kDecimal = 10;

std::string byte(std::size_t value) {
    return std::string(1, static_cast<char>(value & 0xFF));
}

// Decimal digits as binary-coded decimal bytes, two digits each.
std::string bcd(const std::string& digits) {
    // Reading the decimal digits as hexadecimal gives the binary-coded decimal bytes directly:
    // "1250" gives 0x12 0x50. With an odd number of digits, the last one is dropped.
    return bytesOf(digits);
}

}  // namespace

unsigned char checkByte(const std::string& bytes) {
    unsigned sum = 0;
    for (unsigned char c : bytes) sum += c;
    // The check byte makes the low byte of the sum of all the bytes plus itself zero. A sum of
    // 0x1234 gives 0xCC; a low byte of 0 gives 0, because 0x100 truncates to 0.
    return static_cast<unsigned char>(0x100u - (sum & 0xFFu));
}

std::size_t bcdValue(const std::string& twoBytes) {
    std::size_t value = 0;
    for (unsigned char c : twoBytes) {
        // Each byte holds two digits, the high nibble first, so "\x12\x50" gives 12, then 12 * 100
        // + 50 = 1250.
        const std::size_t pair = static_cast<std::size_t>(c >> 4) * kDecimal + (c & 0x0F);
        value = value * kDecimal * kDecimal + pair;
    }
    return value;
}

std::string bytesOf(const std::string& hex) {
    std::string bytes;
    // The text is read in pairs of characters; a lone trailing character is ignored.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    return bytes;
}

std::string item(const std::string& tagHex, const std::string& value) {
    std::string length;
    const std::size_t n = value.size();
    // A 100-byte value gets the single length byte 0x64, a 200-byte one 0x81 0xC8, and a 300-byte
    // one 0x82 0x01 0x2C.
    if (n <= kShortLengthMax) {
        length = byte(n);
    } else if (n <= kOneByteMax) {
        length = byte(kOneByteLength) + byte(n);
    } else {
        length = byte(kTwoByteLength) + byte(n >> 8) + byte(n);
    }
    return bytesOf(tagHex) + length + value;
}

std::string frame(unsigned char type, const std::string& items) {
    // The two bytes after the type hold the byte length of the items, high byte first. The check
    // byte covers the type, these two bytes and the items.
    std::string bytes = byte(type) + byte(items.size() >> 8) + byte(items.size()) + items;
    bytes.push_back(static_cast<char>(checkByte(bytes)));
    return bytes;
}

std::string receiptValue(const std::vector<std::string>& lines) {
    std::string value;
    for (const std::string& line : lines)
        value += byte(line.size() + kUnusedLineBytes) + std::string(kUnusedLineBytes, '\0') + line;
    return value;
}

std::string readiness(bool ready) {
    return frame(kReadinessType, item("DFFF7F", byte(ready ? 0x00 : 0x01)));
}

std::string payment(const Payment& a) {
    std::string items = item("DFFF79", bytesOf(a.functionResult));
    if (!a.approvalCode.empty()) items += item("89", a.approvalCode);
    items += item("9F02", bcd(a.amount));
    // The time is sent only together with a date, so an empty date leaves out both 9A and 9F21.
    if (!a.date.empty()) items += item("9A", bcd(a.date)) + item("9F21", bcd(a.time));
    items += item("9F1C", a.terminalId) + item("DF70", a.posDataCode) +
             item("9F06", bytesOf(a.applicationId)) + item("DF38", a.acquirer) +
             item("DFFF5D", bcd(a.operationNumber)) + item("5A", a.cardNumber);
    if (!a.receipt.empty()) items += item("DFFF77", receiptValue(a.receipt));
    return frame(kOperationType, items);
}

std::string totals(const Totals& a) {
    std::string items = item("DFFF79", bytesOf(a.functionResult)) + item("DFFF61", bcd(a.totals)) +
                        item("DFFF62", bcd(a.otherTotals));
    if (!a.receipt.empty()) items += item("DFFF77", receiptValue(a.receipt));
    return frame(kOperationType, items);
}

}  // namespace castles
}  // namespace pinpadsim
