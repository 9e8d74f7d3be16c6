// The PIN pad emulator's frame codec, its stream splitter and the answers of the terminal
// families, checked against the byte layouts the terminal driver reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/pinpad_answers.h"
#include "sim/pinpad_castles.h"
#include "sim/pinpad_codec.h"

namespace {

using pinpadsim::Unit;

// Builds a string byte for byte from integer values, so 0x00 and values above 0x7F land as raw
// bytes: bytes({0x02, 0x03}) is a two-byte string, not text.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// Pins the exact wire bytes of frame(), ack() and nak(), check byte included, against hand-written
// tables. The edge cases show three things: a check byte of 0x00 is written like any other, a NUL
// inside the body is kept rather than ending it, and an empty body still gives STX, ETX and a
// check byte.
TEST(PinpadCodec, FramesAndCodesHaveTheirBytes) {
    struct Case {
        const char* label;
        std::string built;
        std::string wire;
    };
    const Case cases[] = {
        {"payment request of terminal 1234567", pinpadsim::frame(" 12345670P000002000"),
         bytes({0x02, 0x20, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x30, 0x50,
                0x30, 0x30, 0x30, 0x30, 0x30, 0x32, 0x30, 0x30, 0x30, 0x03, 0x3C})},
        {"ACK", pinpadsim::ack(), bytes({0x06, 0x03, 0x7A})},
        {"NAK", pinpadsim::nak(), bytes({0x15, 0x03, 0x69})},
        {"LRC 0x00 is sent like any byte", pinpadsim::frame("~"), bytes({0x02, 0x7E, 0x03, 0x00})},
        {"NUL inside the body", pinpadsim::frame(std::string("A\0B", 3)),
         bytes({0x02, 0x41, 0x00, 0x42, 0x03, 0x7D})},
        {"empty body", pinpadsim::frame(""), bytes({0x02, 0x03, 0x7E})},
    };
    // Compared as hex so that a failing case prints readable bytes, NULs and control bytes
    // included; SCOPED_TRACE names the case in every failure under it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(pinpadsim::hex(c.built), pinpadsim::hex(c.wire));
    }
}

// One unit a splitter is expected to emit: its kind, the exact bytes it covers and whether its
// check byte matched. The cases expect lrcOk false for every unit that is not a frame.
struct Expected {
    Unit::Kind kind;
    std::string bytes;
    bool lrcOk;
};

// Asserts the count first, since an extra or missing unit would make every comparison by index
// below meaningless, then checks kind, bytes and check result unit by unit.
void expectUnits(const std::vector<Unit>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("unit " + std::to_string(i));
        EXPECT_EQ(got[i].kind, want[i].kind);
        EXPECT_EQ(pinpadsim::hex(got[i].bytes), pinpadsim::hex(want[i].bytes));
        EXPECT_EQ(got[i].lrcOk, want[i].lrcOk);
        // A frame's body is its bytes without the leading STX and the trailing ETX and check byte,
        // hence substr(1, size - 3): frame("P") is four bytes and its body is the single 'P'.
        if (got[i].kind == Unit::Kind::Frame) {
            EXPECT_EQ(got[i].body, got[i].bytes.substr(1, got[i].bytes.size() - 3));
        }
    }
}

// Each stream is split twice, once fed whole and once a byte at a time, and both must give the
// same units, so no unit may depend on where a read happens to end.
TEST(PinpadCodec, SplitterFindsTheSameUnitsWholeOrByteByByte) {
    using K = Unit::Kind;
    const std::string frameP = pinpadsim::frame("P");
    // Flipping the lowest bit of the check byte keeps the frame's shape but fails its check, so
    // the splitter must still emit it as a frame, with lrcOk false.
    std::string wrongLrc = frameP;
    wrongLrc.back() = static_cast<char>(wrongLrc.back() ^ 1);
    struct Case {
        const char* label;
        std::string stream;
        std::vector<Expected> units;
    };
    // The check byte is taken by its place right after ETX, whatever its value: frame("|") ends in
    // 0x02, the value of STX, yet still closes that frame. The three bytes 06 03 00 are no ACK
    // because the last byte does not match, and all three come out as one Other unit.
    const std::vector<Case> cases = {
        {"ACK", pinpadsim::ack(), {{K::Ack, pinpadsim::ack(), false}}},
        {"NAK", pinpadsim::nak(), {{K::Nak, pinpadsim::nak(), false}}},
        {"frame then ACK",
         frameP + pinpadsim::ack(),
         {{K::Frame, frameP, true}, {K::Ack, pinpadsim::ack(), false}}},
        {"LRC 0x00 then a frame",
         pinpadsim::frame("~") + frameP,
         {{K::Frame, pinpadsim::frame("~"), true}, {K::Frame, frameP, true}}},
        {"LRC equal to STX, ETX or ACK is taken by its place",
         pinpadsim::frame("|") + pinpadsim::frame("}") + pinpadsim::frame("x") + pinpadsim::nak(),
         {{K::Frame, bytes({0x02, 0x7C, 0x03, 0x02}), true},
          {K::Frame, bytes({0x02, 0x7D, 0x03, 0x03}), true},
          {K::Frame, bytes({0x02, 0x78, 0x03, 0x06}), true},
          {K::Nak, pinpadsim::nak(), false}}},
        {"stray bytes before a frame",
         "xy" + frameP,
         {{K::Other, "xy", false}, {K::Frame, frameP, true}}},
        {"code byte that starts no ACK",
         bytes({0x06, 0x03, 0x00}) + frameP,
         {{K::Other, bytes({0x06, 0x03, 0x00}), false}, {K::Frame, frameP, true}}},
        {"frame with a wrong LRC", wrongLrc, {{K::Frame, wrongLrc, false}}},
        {"stray bytes at the end come out when the line is quiet",
         pinpadsim::ack() + "zz",
         {{K::Ack, pinpadsim::ack(), false}, {K::Other, "zz", false}}},
    };
    // One time stamp for every feed, so the split rests on the bytes alone and only quiet() stands
    // for the line going idle.
    const auto now = pinpadsim::Clock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pinpadsim::Splitter whole;
        std::vector<Unit> got;
        whole.feed(c.stream.data(), c.stream.size(), now, got);
        // quiet() flushes stray bytes still held, which is how the trailing "zz" comes out as an
        // Other unit.
        whole.quiet(got);
        expectUnits(got, c.units);

        pinpadsim::Splitter single;
        got.clear();
        for (char b : c.stream) single.feed(&b, 1, now, got);
        single.quiet(got);
        expectUnits(got, c.units);
        // Only the byte-by-byte splitter is checked for leftovers: after quiet() none of these
        // streams may leave bytes held.
        EXPECT_EQ(single.pending(), "");
    }
}

// quiet() does not flush an open frame. Bytes from STX onwards stay pending until restart(), which
// turns them into one Other unit with lrcOk false and leaves nothing pending.
TEST(PinpadCodec, UnfinishedFrameStaysPendingUntilANewConnectionCutsItOff) {
    pinpadsim::Splitter splitter;
    std::vector<Unit> got;
    const std::string half = bytes({0x02, 'A', 'B'});
    splitter.feed(half.data(), half.size(), pinpadsim::Clock::now(), got);
    splitter.quiet(got);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(splitter.pending(), half);

    splitter.restart(got);
    expectUnits(got, {{Unit::Kind::Other, half, false}});
    EXPECT_EQ(splitter.pending(), "");
}

// A handshake is STX, HANDSHAKE, ETX with no check byte, and it is emitted as soon as its ETX
// arrives. A body that only starts with HANDSHAKE, or falls short of it, stays an ordinary frame
// with its check byte.
TEST(PinpadCodec, HandshakeEndsAtItsEtxWholeOrByteByByte) {
    using K = Unit::Kind;
    const std::string hello = pinpadsim::handshake();
    const std::string result = pinpadsim::frame("999999990BE009OK|PAGATO");
    struct Case {
        const char* label;
        std::string stream;
        std::vector<Expected> units;
    };
    const std::vector<Case> cases = {
        {"handshake alone", hello, {{K::Handshake, hello, false}}},
        {"handshake then a frame",
         hello + result,
         {{K::Handshake, hello, false}, {K::Frame, result, true}}},
        {"handshake then ACK",
         hello + pinpadsim::ack(),
         {{K::Handshake, hello, false}, {K::Ack, pinpadsim::ack(), false}}},
        {"a frame whose body only begins with HANDSHAKE",
         pinpadsim::frame("HANDSHAKE1"),
         {{K::Frame, pinpadsim::frame("HANDSHAKE1"), true}}},
        {"a frame whose body is shorter",
         pinpadsim::frame("HANDSHAK") + hello,
         {{K::Frame, pinpadsim::frame("HANDSHAK"), true}, {K::Handshake, hello, false}}},
    };
    const auto now = pinpadsim::Clock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pinpadsim::Splitter whole;
        std::vector<Unit> got;
        whole.feed(c.stream.data(), c.stream.size(), now, got);
        // No quiet() in this test: pending must already be empty, so the handshake and the frames
        // around it were each closed by their own bytes.
        expectUnits(got, c.units);
        EXPECT_EQ(whole.pending(), "");

        pinpadsim::Splitter single;
        got.clear();
        for (char b : c.stream) single.feed(&b, 1, now, got);
        expectUnits(got, c.units);
        EXPECT_EQ(single.pending(), "");
    }
    // The handshake's bytes are pinned here, and describe() names such a unit by word rather than
    // by its bytes.
    EXPECT_EQ(hello, bytes({0x02, 'H', 'A', 'N', 'D', 'S', 'H', 'A', 'K', 'E', 0x03}));
    Unit unit;
    unit.kind = K::Handshake;
    unit.bytes = hello;
    EXPECT_EQ(pinpadsim::describe(unit), "HANDSHAKE");
}

// n spaces, for the fixed-width text fields that the expected bodies pad on the right.
std::string blanks(std::size_t n) {
    return std::string(n, ' ');
}

// Under Cb2 framing a frame's length comes from its decimal item count, not from an ETX. The
// stream is three whole frames plus the first four bytes of a fourth. Fed whole or a byte at a
// time, exactly three units must come out, the wrongly checked one with lrcOk false. The four
// bytes stay pending, since neither quiet() nor restart() is called.
TEST(PinpadCodec, Cb2SplitterTakesFramesByTheirDecimalItemCount) {
    namespace castles = pinpadsim::castles;
    const std::string totals = castles::bytesOf("050005DFFF7A010499");
    const std::string payment = castles::bytesOf("050019DFFF7A0107DFFF6901FF9F020600000000125032");
    std::string wrong = totals;
    // Replacing the last byte, which is the check byte, with 0x98 keeps the length intact but
    // fails the check.
    wrong.back() = '\x98';
    const std::string stream = totals + payment + wrong + totals.substr(0, 4);
    // Two passes: first piece is the whole stream, then it is 1.
    for (std::size_t piece : {stream.size(), std::size_t{1}}) {
        SCOPED_TRACE(piece);
        pinpadsim::Splitter splitter(pinpadsim::Framing::Cb2);
        std::vector<Unit> units;
        for (std::size_t at = 0; at < stream.size(); at += piece)
            splitter.feed(stream.data() + at, std::min(piece, stream.size() - at),
                          pinpadsim::Clock::now(), units);
        ASSERT_EQ(units.size(), 3u);
        EXPECT_EQ(units[0].bytes, totals);
        // The body is every byte but the final check byte.
        EXPECT_EQ(units[0].body, totals.substr(0, totals.size() - 1));
        EXPECT_TRUE(units[0].lrcOk);
        EXPECT_EQ(units[1].bytes, payment);
        EXPECT_TRUE(units[1].lrcOk);
        EXPECT_FALSE(units[2].lrcOk);
        EXPECT_EQ(splitter.pending(), totals.substr(0, 4));
    }
    // Answers as the terminal sends them: the item count in binary, the check byte last.
    const std::string answer = castles::readiness(true);
    EXPECT_EQ(answer, castles::bytesOf("010005DFFF7F01009C"));
    // An item's length above 127 is written as 0x81 and one byte, 200 being 0xC8, while 256 needs
    // 0x82 and two bytes, 01 00.
    EXPECT_EQ(castles::item("5A", std::string(200, 'x')).substr(0, 3), castles::bytesOf("5A81C8"));
    EXPECT_EQ(castles::item("5A", std::string(256, 'x')).substr(0, 4),
              castles::bytesOf("5A820100"));
}

// Checks each answer body against its fields laid end to end. The defaults give a head of eight
// digits and "0". A terminal id shorter than eight places is padded with blanks on the left, as "
// T1" shows. A receipt follows its own length in four digits, "0003" for "AB}".
TEST(PinpadAnswers, BodiesCarryTheirFieldsInPlace) {
    namespace ing = pinpadsim::ingenico;
    namespace gem = pinpadsim::gemalto;
    const std::string head =
        "12345678"
        "0";
    const std::string card = "0004000123412341234";  // the default card number in 19 places
    ing::Payment refusedDebit;
    refusedDebit.outcome = "01";
    refusedDebit.terminalId = "T1";
    refusedDebit.cardType = '2';
    refusedDebit.receipt = "AB}";
    ing::Reversal reversal;
    reversal.receipt = "R";
    ing::Totals shortTotals;
    shortTotals.euros = 12345;
    shortTotals.cents = 67;
    shortTotals.more = true;
    ing::Totals longClosing;
    longClosing.code = 'C';
    longClosing.receipt = "X";
    ing::Voucher voucher;
    voucher.description = "PAGATO";
    voucher.field = "ABC";
    voucher.company = "ACME";
    voucher.list = "L1|L2";
    gem::CardOutcome gemaltoReceipt;
    // Set to empty rather than left unset: the expected bodies show that an empty receipt still
    // writes its length "0000", while the default writes no length at all.
    gemaltoReceipt.receipt = "";
    gem::Totals gemaltoTotals;
    gemaltoTotals.euros = 1;
    gemaltoTotals.cents = 5;

    struct Case {
        const char* label;
        std::string body;
        std::string expected;
    };
    // Short totals write euros in 14 digits, cents in 2 and the more flag as "1". The voucher pads
    // its description with blanks to 36 places (6 + 30) and writes the list's length before the
    // list.
    const Case cases[] = {
        {"Ingenico I", ing::amountRequest(), head + "I"},
        {"Ingenico P, defaults", ing::payment(),
         head + "P" + "00" + card + "4" + "000000000000000" + "0000"},
        {"Ingenico P, refused debit card with a receipt", ing::payment(refusedDebit),
         "      T1"
         "0"
         "P"
         "01" +
             card + "2" + "000000000000000" + "0003" + "AB}"},
        {"Ingenico S", ing::reversal(reversal), head + "S" + "00" + card + "0001" + "R"},
        {"Ingenico T, short form", ing::totals(shortTotals),
         head + "T" + "00" + "00000000012345" + "67" + "1"},
        {"Ingenico C, with a receipt", ing::totals(longClosing),
         head + "C" + "00" + "00000000000000" + "00" + "0" + "0001" + "X"},
        {"Ingenico R", ing::reprint("ABC"), head + "R" + "0003" + "ABC"},
        {"Ingenico B", ing::voucher(voucher),
         head + "B" + "OK" + "PAGATO" + blanks(30) + "0005" + "L1|L2" + "ABC" + "ACME" +
             blanks(11) + "0000"},
        {"Gemalto I", gem::amountRequest(), head + "I"},
        {"Gemalto E, no receipt", gem::cardOutcome(), head + "E" + "00" + card + "4"},
        {"Gemalto E, empty receipt", gem::cardOutcome(gemaltoReceipt),
         head + "E" + "00" + card + "4" + "0000"},
        {"Gemalto E, totals", gem::totals(gemaltoTotals),
         head + "E" + "00" + "00000000000000001" + "05" + "0" + "00"},
        {"Ingenico receipt lines", pinpadsim::receiptOf(pinpadsim::Family::Ingenico, {"AB", "C"}),
         "AB}C}"},
        {"Gemalto receipt lines", pinpadsim::receiptOf(pinpadsim::Family::Gemalto, {"AB", "C"}),
         "AB\nC\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.body, c.expected);
    }
}

// How the driver's receive learns the length of an answer (positions from STX): the first
// count it waits for, and where the length fields that lengthen it sit.
enum class Rule {
    Exact,             // the count it waits for is the whole answer
    IngenicoPayment,   // 52 + length at 48 + 2
    IngenicoReversal,  // 36 + length at 32 + 2
    IngenicoTotals,    // 34 + length at 30 + 2
    IngenicoReprint,   // 15 + length at 11 + 2
    IngenicoVoucher,   // 53 + length at 49 + 22, then + length 4 before that + 2
    GemaltoCard,       // 35 when ETX is at 33, else 37 + length at 33 + 2
};

// Reads the four decimal digits at position at, counted from STX; std::stoul throws on a field
// with no leading digits.
std::size_t lengthAt(const std::string& frame, std::size_t at) {
    return static_cast<std::size_t>(std::stoul(frame.substr(at, 4)));
}

// Replays the driver's length rule on a framed answer to get the total it would read. Worked for
// the voucher with a 10-byte list and an 8-byte receipt: mark = 53 + 10 + 22 = 85, the receipt
// length at 81 gives 8, and the total is 85 + 8 + 2 = 95, the expected 77 + 10 + 8.
std::size_t announcedLength(const std::string& f, Rule rule) {
    switch (rule) {
        case Rule::Exact:
            return f.size();
        case Rule::IngenicoPayment:
            return 52 + lengthAt(f, 48) + 2;
        case Rule::IngenicoReversal:
            return 36 + lengthAt(f, 32) + 2;
        case Rule::IngenicoTotals:
            return 34 + lengthAt(f, 30) + 2;
        case Rule::IngenicoReprint:
            return 15 + lengthAt(f, 11) + 2;
        case Rule::IngenicoVoucher: {
            std::size_t mark = 53 + lengthAt(f, 49) + 22;
            return mark + lengthAt(f, mark - 4) + 2;
        }
        case Rule::GemaltoCard:
            // The Gemalto card answer is told apart by its byte 33. ETX there means no receipt and
            // a 35-byte frame. Otherwise a length sits at 33, and the 120-byte receipt gives 37 +
            // 120 + 2 = 159.
            return f[33] == '\x03' ? 35 : 37 + lengthAt(f, 33) + 2;
    }
    // Reached only for a value outside the enum, since every enumerator returns above.
    return 0;
}

// For each answer the framed size must match its layout, the driver's rule must end exactly at the
// frame's last byte, and the first ETX must be the frame's own, so no body byte ends a read early.
// Ingenico P without receipt: the length at 48 is 0000, giving 52 + 0 + 2 = 54.
TEST(PinpadAnswers, TheDriversLengthRulesEndAtTheFrameEnd) {
    namespace ing = pinpadsim::ingenico;
    namespace gem = pinpadsim::gemalto;
    // A receipt in Ingenico line form, used as the variable part of several answers; each size
    // with a receipt is the fixed size plus its length.
    const std::string receipt =
        pinpadsim::receiptOf(pinpadsim::Family::Ingenico, {"DATA 01/02/24"});
    ing::Payment payment;
    payment.receipt = receipt;
    ing::Reversal reversal;
    reversal.receipt = receipt;
    ing::Totals longTotals;
    longTotals.receipt = receipt;
    ing::Voucher voucher;
    voucher.list = "0123456789";
    voucher.receipt = "RICEVUTA";
    gem::CardOutcome gemaltoCard;
    gemaltoCard.receipt = std::string(120, 'r');

    struct Case {
        const char* label;
        std::string body;
        Rule rule;
        std::size_t size;  // framed, as the answer's layout gives it
    };
    const Case cases[] = {
        {"Ingenico I", ing::amountRequest(), Rule::Exact, 13},
        {"Ingenico P without receipt", ing::payment(), Rule::IngenicoPayment, 54},
        {"Ingenico P with receipt", ing::payment(payment), Rule::IngenicoPayment,
         54 + receipt.size()},
        {"Ingenico S without receipt", ing::reversal(), Rule::IngenicoReversal, 38},
        {"Ingenico S with receipt", ing::reversal(reversal), Rule::IngenicoReversal,
         38 + receipt.size()},
        {"Ingenico T short", ing::totals(), Rule::Exact, 32},
        {"Ingenico T with receipt", ing::totals(longTotals), Rule::IngenicoTotals,
         36 + receipt.size()},
        {"Ingenico R", ing::reprint(receipt), Rule::IngenicoReprint, 17 + receipt.size()},
        {"Ingenico B", ing::voucher(voucher), Rule::IngenicoVoucher, 77 + 10 + 8},
        {"Gemalto I", gem::amountRequest(), Rule::Exact, 13},
        {"Gemalto E without receipt", gem::cardOutcome(), Rule::GemaltoCard, 35},
        {"Gemalto E with receipt", gem::cardOutcome(gemaltoCard), Rule::GemaltoCard, 159},
        {"Gemalto E totals", gem::totals(), Rule::Exact, 37},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string f = pinpadsim::frame(c.body);
        EXPECT_EQ(f.size(), c.size);
        EXPECT_EQ(announcedLength(f, c.rule), f.size());
        EXPECT_EQ(f.find('\x03'), f.size() - 2);  // the first ETX is the frame's own
    }
}

// Each builder throws std::invalid_argument when a value does not fit its fixed place, including a
// one-character outcome where two are written. A receipt of 10000 bytes cannot be announced in a
// four-digit length.
TEST(PinpadAnswers, FieldsWiderThanTheirPlaceAreRefused) {
    namespace ing = pinpadsim::ingenico;
    namespace gem = pinpadsim::gemalto;
    struct Case {
        const char* label;
        std::function<void()> build;
    };
    const Case cases[] = {
        {"terminal id of 9", [] { ing::amountRequest("123456789"); }},
        {"card number of 20",
         [] {
             ing::Payment p;
             p.cardNumber = std::string(20, '1');
             ing::payment(p);
         }},
        {"outcome of 1",
         [] {
             gem::CardOutcome o;
             o.outcome = "0";
             gem::cardOutcome(o);
         }},
        {"cents of 100",
         [] {
             ing::Totals t;
             t.cents = 100;
             ing::totals(t);
         }},
        {"euros of 15 digits",
         [] {
             ing::Totals t;
             t.euros = 100000000000000LL;
             ing::totals(t);
         }},
        {"voucher description of 37",
         [] {
             ing::Voucher v;
             v.description = std::string(37, 'd');
             ing::voucher(v);
         }},
        {"receipt of 10000 bytes", [] { ing::reprint(std::string(10000, 'r')); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_THROW(c.build(), std::invalid_argument);
    }
}

}  // namespace
