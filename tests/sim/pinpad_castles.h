// The Castles side of the PIN pad emulator: CB2 answer frames (type, item count as one binary
// number most significant byte first, tag-length-value items, check byte) as a Castles terminal
// sends them, and the reading of the request frames the driver sends (item count as two
// binary-coded decimal bytes).
//
//   pinpadsim::castles::Payment p;                   // approved, with a receipt
//   emulator.play(Step::sendBytes(pinpadsim::castles::payment(p)));
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pinpadsim {
namespace castles {

constexpr std::size_t kHeadBytes = 3;
constexpr unsigned char kReadinessType = 0x01;
constexpr unsigned char kOperationType = 0x05;

// The two's complement of the 8-bit sum of the bytes.
unsigned char checkByte(const std::string& bytes);
// Two binary-coded decimal bytes as a number ("\x00\x19" is 19).
std::size_t bcdValue(const std::string& twoBytes);
// Bytes of a hexadecimal text ("dfff79" gives df ff 79).
std::string bytesOf(const std::string& hex);

// One item: the tag (hexadecimal text), its length (one byte below 0x80, else 0x81 and one
// byte, or 0x82 and two bytes), the value bytes.
std::string item(const std::string& tagHex, const std::string& value);
// A CB2 answer frame of type around the items, with its check byte.
std::string frame(unsigned char type, const std::string& items);

// The value of DFFF77: one record per line (its length N, three bytes not used, N - 3 bytes of
// text).
std::string receiptValue(const std::vector<std::string>& lines);

// The answer to the readiness request: DFFF7F 00 when ready, 01 when not.
std::string readiness(bool ready);

// A payment or reversal answer. Texts go as their characters; date, time, amount and operation
// number as binary-coded decimal digits; the application id as hexadecimal text.
struct Payment {
    std::string functionResult = "00";
    std::string approvalCode = "A1B2C3";  // 89; empty: none
    std::string date = "240312";          // 9A, YYMMDD; empty: none
    std::string time = "104500";          // 9F21, HHMMSS
    std::string terminalId = "12345678";  // 9F1C
    std::string posDataCode = "0000005000000";
    std::string applicationId = "a0000000031010";                   // 9F06
    std::string acquirer = "ACQUIRER SPA";                          // DF38
    std::string operationNumber = "000123";                         // DFFF5D
    std::string cardNumber = "4000123412341234";                    // 5A
    std::string amount = "000000001250";                            // 9F02
    std::vector<std::string> receipt = {"PAGAMENTO", "EUR 12,50"};  // DFFF77; empty: none
};
std::string payment(const Payment& answer = Payment());

// A totals or closing answer: DFFF79, DFFF61 and DFFF62 (twelve digits each), receipt lines.
struct Totals {
    std::string functionResult = "00";
    std::string totals = "000000012345";
    std::string otherTotals = "000000000000";
    std::vector<std::string> receipt = {"TOTALI", "TML 12345678"};
};
std::string totals(const Totals& answer = Totals());

}  // namespace castles
}  // namespace pinpadsim
