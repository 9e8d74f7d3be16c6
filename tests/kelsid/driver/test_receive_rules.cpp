// The length rules of a terminal answer, fed one byte at a time as the driver's receives feed
// them: where each answer layout ends, the signature record, and answers that declare more
// than the buffer holds.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "kelsid/driver/ReceiveRules.h"
#include "kelsid/setup/TerminalOperations.h"

namespace {

using ReceiveRules::Channel;
using ReceiveRules::Event;
using ReceiveRules::Verdict;

constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char LRC = 0x00;  // the rules never look at it
// Limit for cases that must end by their own rules. It is one less than the 25000-byte buffer of
// the driver tests, since a receive stores at most capacity minus one bytes.
constexpr std::size_t ROOMY = 24999;

// STX, filler up to `at`, the 4-character field, and filler to `length` bytes in all.
std::string withField(std::size_t length, std::size_t at, const std::string& field) {
    // Offsets count STX as byte 0, as the driver's framed answers do (for example, the payment
    // length field at 48). The field is expected to fit inside length.
    std::string bytes(length, 'x');
    bytes[0] = STX;
    bytes.replace(at, field.size(), field);
    return bytes;
}

// A frame of `length` bytes whose last two are ETX and LRC.
std::string closed(std::string bytes) {
    // Needs at least two bytes. ETX and LRC overwrite the last two, so the length is unchanged.
    bytes[bytes.size() - 2] = ETX;
    bytes[bytes.size() - 1] = LRC;
    return bytes;
}

struct Outcome {
    // count is the number of bytes fed when feeding stopped, or all of them if the verdict stayed
    // More.
    std::size_t count = 0;
    Verdict verdict = Verdict::More;
    std::string events;  // one letter per event other than None
};

// None maps to zero, which feed leaves out of the event string.
char letter(Event event) {
    switch (event) {
        case Event::Lengthened:
            return 'L';
        case Event::GemaltoEtxLrc:
            return 'e';
        case Event::GemaltoReceipt:
            return 'r';
        case Event::GemaltoComplete:
            return 'G';
        case Event::FamilyComplete:
            return 'F';
        case Event::CastlesComplete:
            return 'C';
        case Event::None:
            break;
    }
    return '\0';
}

// Feeds the bytes one at a time until a verdict other than More, as a receive does.
Outcome feed(int type, int op, Channel channel, std::size_t expected, std::size_t limit,
             const std::string& bytes) {
    // begin takes the count the caller first waits for and the most bytes the buffer may take.
    ReceiveRules::State state = ReceiveRules::begin(expected, limit);
    Outcome out;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // count is how many bytes have arrived, starting from 1. due decides whether the rules run at
    // this count; a count that is not due still advances out.count.
    for (std::size_t count = 1; count <= bytes.size(); ++count) {
        out.count = count;
        if (!ReceiveRules::due(state, count)) continue;
        // next sees every byte received so far, not only the newest one.
        const ReceiveRules::Step step = ReceiveRules::next(type, op, channel, data, count, state);
        if (const char c = letter(step.event)) out.events += c;
        out.verdict = step.verdict;
        // Complete or Full ends the receive, as it does in the driver.
        if (step.verdict != Verdict::More) break;
    }
    return out;
}

struct Case {
    const char* label;
    int type;
    int op;
    Channel channel;
    std::size_t expected;
    std::size_t limit;
    std::string bytes;  // more than the answer where the receive must stop by itself
    // endsAt is the byte count at which feeding stops. events lists the letters of letter() in the
    // order they fired.
    std::size_t endsAt;
    Verdict verdict;
    const char* events;
};

void run(const Case& c) {
    const Outcome out = feed(c.type, c.op, c.channel, c.expected, c.limit, c.bytes);
    EXPECT_EQ(out.count, c.endsAt) << c.label;
    EXPECT_EQ(out.verdict, c.verdict) << c.label;
    EXPECT_EQ(out.events, c.events) << c.label;
}

const int INGENICO = TerminalType::INGENICO;
const int PELVORIA = TerminalType::PELVORIA;
const int VERIFONE = TerminalType::VERIFONE_VX;
const int CASTLES = TerminalType::CASTLES_PROT;
const int GEMALTO = TerminalType::GEMALTO;

TEST(ReceiveRules, GemaltoAnswersEndAt35OrAfterTheirReceipt) {
    // A Gemalto answer ends at 35 when ETX sits at byte 33 and the LRC follows. Otherwise bytes 33
    // to 36 give the receipt length, and the answer ends after receipt, ETX and LRC: 37 + 120 + 2
    // = 159, or 37 + 0 + 2 = 39.
    const std::string shortAnswer = closed(std::string(35, 'x')) + "tail";
    std::string noEtx = withField(200, 33, "0120");
    // Cut at 159 and closed there, so the four tail bytes must stay unread.
    const std::string receipt = closed(noEtx.substr(0, 159)) + "tail";
    // Amount requests, totals and ACK waits end at expected with G alone. Totals ignore the "0020"
    // at 33.
    const Case cases[] = {
        {"payment with ETX at 33", GEMALTO, TerminalOp::PAGAMENTO, Channel::Serial, 35, ROOMY,
         std::string(33, 'x') + ETX + "Lmore", 35, Verdict::Complete, "G"},
        {"reversal with ETX at 33", GEMALTO, TerminalOp::STORNO, Channel::Socket, 35, ROOMY,
         shortAnswer.substr(0, 33) + ETX + "Lmore", 35, Verdict::Complete, "G"},
        {"payment with receipt length 0120", GEMALTO, TerminalOp::PAGAMENTO, Channel::Serial, 35,
         ROOMY, receipt, 159, Verdict::Complete, "erG"},
        {"receipt length 0000", GEMALTO, TerminalOp::STORNO, Channel::Serial, 35, ROOMY,
         withField(60, 33, "0000"), 39, Verdict::Complete, "erG"},
        {"amount request of a payment", GEMALTO, TerminalOp::PAGAMENTO, Channel::Serial, 13, ROOMY,
         std::string(40, 'x'), 13, Verdict::Complete, "G"},
        {"totals", GEMALTO, TerminalOp::TOTALI, Channel::Socket, 37, ROOMY,
         withField(80, 33, "0020"), 37, Verdict::Complete, "G"},
        {"ACK wait", GEMALTO, TerminalOp::GET_LAST_ESITO, Channel::Serial, 3, ROOMY, "\x06\x03zz",
         3, Verdict::Complete, "G"},
    };
    for (const Case& c : cases) run(c);
}

TEST(ReceiveRules, IngenicoFamilyAnswersEndAfterTheReceiptTheirHeadAnnounces) {
    // These answers end at expected + declared + 2, where the four-digit field sits just before
    // expected: 52 + 105 + 2 = 159, 36 + 10 + 2 = 48, 34 + 7 + 2 = 43, 15 + 3 + 2 = 20. Waits of
    // 13, 20 and a 32-byte totals wait read no field. Only leading digits count: "1x99" reads 1
    // and gives 55, while " 123" reads 0 and gives 54.
    const Case cases[] = {
        {"payment 0000 at 48", INGENICO, TerminalOp::PAGAMENTO, Channel::Serial, 52, ROOMY,
         withField(80, 48, "0000"), 54, Verdict::Complete, "LF"},
        {"payment 0105 at 48", VERIFONE, TerminalOp::PAGAMENTO, Channel::Socket, 52, ROOMY,
         withField(200, 48, "0105"), 159, Verdict::Complete, "LF"},
        {"amount request", PELVORIA, TerminalOp::PAGAMENTO, Channel::Serial, 13, ROOMY,
         withField(80, 48, "0000"), 13, Verdict::Complete, "F"},
        {"reversal 0010 at 32", INGENICO, TerminalOp::STORNO, Channel::Serial, 36, ROOMY,
         withField(80, 32, "0010"), 48, Verdict::Complete, "LF"},
        {"totals 0007 at 30", PELVORIA, TerminalOp::TOTALI, Channel::Serial, 34, ROOMY,
         withField(80, 30, "0007"), 43, Verdict::Complete, "LF"},
        {"closing 0000 at 30", INGENICO, TerminalOp::CHIUSURA, Channel::Socket, 34, ROOMY,
         withField(80, 30, "0000"), 36, Verdict::Complete, "LF"},
        {"totals without detail: 32 bytes", INGENICO, TerminalOp::TOTALI, Channel::Serial, 32,
         ROOMY, withField(80, 30, "0007"), 32, Verdict::Complete, "F"},
        {"reprint 0003 at 11", VERIFONE, TerminalOp::REPRINT_RECEIPT, Channel::Serial, 15, ROOMY,
         withField(80, 11, "0003"), 20, Verdict::Complete, "LF"},
        {"confirmation", INGENICO, TerminalOp::CONFERMA, Channel::Serial, 20, ROOMY,
         std::string(40, 'x'), 20, Verdict::Complete, "F"},
        {"length field with a letter reads its leading digits", INGENICO, TerminalOp::PAGAMENTO,
         Channel::Serial, 52, ROOMY, withField(80, 48, "1x99"), 55, Verdict::Complete, "LF"},
        {"length field without digits reads 0", INGENICO, TerminalOp::PAGAMENTO, Channel::Serial,
         52, ROOMY, withField(80, 48, " 123"), 54, Verdict::Complete, "LF"},
    };
    for (const Case& c : cases) run(c);
}

TEST(ReceiveRules, MealVoucherAnswersCarryTwoLengths) {
    // "0010" at 49: a 10-byte block from 53; 22 bytes from 63 ending with "0005" (81-84);
    // five bytes from 85, ETX and LRC: 92 bytes.
    std::string answer = withField(120, 49, "0010");
    answer.replace(81, 4, "0005");
    // With a first length of 0000 the block is empty. The 22 bytes then run from 53, putting the
    // second field at 71-74; 0 more bytes, ETX and LRC give 77.
    std::string zeroBlocks = withField(120, 49, "0000");
    zeroBlocks.replace(71, 4, "0000");
    // Every voucher operation and terminal type here follows the same two-length rule and
    // lengthens twice before completing.
    const Case cases[] = {
        {"payment", INGENICO, TerminalOp::PAGAMENTO_BPE, Channel::Serial, 53, ROOMY, answer, 92,
         Verdict::Complete, "LLF"},
        {"celiac-diet payment", PELVORIA, TerminalOp::PAGAMENTO_CELIACHIA, Channel::Socket, 53,
         ROOMY, answer, 92, Verdict::Complete, "LLF"},
        {"balance", VERIFONE, TerminalOp::BALANCE_BPE, Channel::Serial, 53, ROOMY, answer, 92,
         Verdict::Complete, "LLF"},
        {"reversal", INGENICO, TerminalOp::STORNO_BPE, Channel::Serial, 53, ROOMY, answer, 92,
         Verdict::Complete, "LLF"},
        {"reprint", INGENICO, TerminalOp::RISTAMPA_SCONTRINO_BPE, Channel::Serial, 53, ROOMY,
         answer, 92, Verdict::Complete, "LLF"},
        {"both lengths 0000", INGENICO, TerminalOp::PAGAMENTO_BPE, Channel::Serial, 53, ROOMY,
         zeroBlocks, 77, Verdict::Complete, "LLF"},
    };
    for (const Case& c : cases) run(c);
}

TEST(ReceiveRules, CastlesAndUnknownTerminalsEndAtExpectedOnlyWhereTheyMay) {
    const std::string bytes(200, 'x');
    // Only some receives stop at expected. Castles stops at 40 on the serial line with no event,
    // and at 3 on the plain receive with C. On a socket, for a plain Ingenico receive and for type
    // 0, only the limit stops them. Below the limit, type 0 is still More after all 200 bytes.
    const Case cases[] = {
        {"Castles on the serial line", CASTLES, TerminalOp::PAGAMENTO, Channel::Serial, 40, ROOMY,
         bytes, 40, Verdict::Complete, ""},
        {"Castles plain receive", CASTLES, TerminalOp::PAGAMENTO, Channel::Plain, 3, ROOMY, bytes,
         3, Verdict::Complete, "C"},
        {"Castles on a socket: only the buffer stops it", CASTLES, TerminalOp::PAGAMENTO,
         Channel::Socket, 40, 120, bytes, 120, Verdict::Full, ""},
        {"Ingenico on the plain receive: no rules", INGENICO, TerminalOp::PAGAMENTO, Channel::Plain,
         52, 100, withField(200, 48, "0000"), 100, Verdict::Full, ""},
        {"type 0 stops at the buffer", TerminalType::NONE, TerminalOp::PAGAMENTO, Channel::Serial,
         52, 80, bytes, 80, Verdict::Full, ""},
        {"type 0 below the buffer goes on", TerminalType::NONE, TerminalOp::PAGAMENTO,
         Channel::Socket, 52, ROOMY, bytes, 200, Verdict::More, ""},
    };
    for (const Case& c : cases) run(c);
}

TEST(ReceiveRules, DeclaredLengthsBeyondTheBufferStopAtItsLimit) {
    std::string voucher = withField(400, 49, "0010");
    voucher.replace(81, 4, "9999");
    // A declared length beyond the limit ends at the limit as Full, with no completion event,
    // after whatever lengthenings were read. An answer ending exactly at the limit, 54 of 54, is
    // Complete instead.
    const Case cases[] = {
        {"payment 9999", INGENICO, TerminalOp::PAGAMENTO, Channel::Serial, 52, 100,
         withField(400, 48, "9999"), 100, Verdict::Full, "L"},
        {"Gemalto receipt 9999", GEMALTO, TerminalOp::PAGAMENTO, Channel::Socket, 35, 64,
         withField(400, 33, "9999"), 64, Verdict::Full, "er"},
        {"voucher second length 9999", INGENICO, TerminalOp::PAGAMENTO_BPE, Channel::Serial, 53,
         300, voucher, 300, Verdict::Full, "LL"},
        {"first wait longer than the buffer", INGENICO, TerminalOp::CONFERMA, Channel::Serial, 500,
         30, std::string(600, 'x'), 30, Verdict::Full, ""},
        {"answer that fits exactly", INGENICO, TerminalOp::PAGAMENTO, Channel::Serial, 52, 54,
         withField(80, 48, "0000"), 54, Verdict::Complete, "LF"},
    };
    for (const Case& c : cases) run(c);
}

TEST(ReceiveRules, SignatureRecordOnlyOnVerifonePayments) {
    // "SIG" in the first bytes marks the record. It counts only when exactly three bytes are in,
    // on a VERIFONE_VX payment over serial or socket, and never on the plain receive.
    const auto* sig = reinterpret_cast<const unsigned char*>("SIGxx");
    const struct {
        const char* label;
        int type;
        int op;
        Channel channel;
        std::size_t count;
        bool expected;
    } cases[] = {
        {"VERIFONE_VX payment, serial", VERIFONE, TerminalOp::PAGAMENTO, Channel::Serial, 3, true},
        {"VERIFONE_VX payment, socket", VERIFONE, TerminalOp::PAGAMENTO, Channel::Socket, 3, true},
        {"INGENICO payment", INGENICO, TerminalOp::PAGAMENTO, Channel::Serial, 3, false},
        {"VERIFONE_VX reversal", VERIFONE, TerminalOp::STORNO, Channel::Serial, 3, false},
        {"VERIFONE_VX, two bytes", VERIFONE, TerminalOp::PAGAMENTO, Channel::Serial, 2, false},
        {"VERIFONE_VX, four bytes", VERIFONE, TerminalOp::PAGAMENTO, Channel::Serial, 4, false},
        {"plain receive", VERIFONE, TerminalOp::PAGAMENTO, Channel::Plain, 3, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReceiveRules::signature(c.type, c.op, c.channel, sig, c.count), c.expected)
            << c.label;
    }
    // One letter off, and it is no signature.
    const auto* other = reinterpret_cast<const unsigned char*>("SIH");
    EXPECT_FALSE(
        ReceiveRules::signature(VERIFONE, TerminalOp::PAGAMENTO, Channel::Serial, other, 3));
}

TEST(ReceiveRules, LengthFieldsReadOnlyTheBytesReceived) {
    // lengthField reads up to four digits at the offset, only among the bytes received, and stops
    // at the first non-digit. At 2 of nine bytes "0123" gives 123, and at 5 "3456" gives 3456.
    // With four bytes in, only "01" gives 1; at 0, "xx" gives 0.
    const auto* data = reinterpret_cast<const unsigned char*>("xx0123456");
    EXPECT_EQ(ReceiveRules::lengthField(data, 9, 2), 123u);
    EXPECT_EQ(ReceiveRules::lengthField(data, 9, 5), 3456u);
    EXPECT_EQ(ReceiveRules::lengthField(data, 4, 2), 1u);  // "01" received so far
    EXPECT_EQ(ReceiveRules::lengthField(data, 9, 9), 0u);
    EXPECT_EQ(ReceiveRules::lengthField(data, 9, 0), 0u);
}

}  // namespace
