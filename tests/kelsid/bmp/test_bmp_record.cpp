// The BMP record's rules without a link: the total length it announces, the count rule of the
// wait for its bytes (first bytes, announced total, bytes received before, room of the buffer)
// and its check digits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelsid/bmp/BmpRecord.h"
#include "sim/pinpad_answers.h"

namespace {

using BmpRecord::Verdict;

// Feeds the bytes one by one to a wait as the driver's loops do; the verdicts in order, up to
// the one that ends the wait (Complete or Full) or the last byte.
std::vector<Verdict> feed(BmpRecord::Wait& wait, const std::string& bytes) {
    std::string out(bytes.size() + 1, '\0');
    std::vector<Verdict> verdicts;
    for (char byte : bytes) {
        out[wait.count] = byte;
        const Verdict verdict = BmpRecord::take(wait, out.data());
        verdicts.push_back(verdict);
        if (verdict == Verdict::Complete || verdict == Verdict::Full) break;
    }
    return verdicts;
}

// The place of the first verdict v, or -1.
int placeOf(const std::vector<Verdict>& verdicts, Verdict v) {
    for (std::size_t i = 0; i < verdicts.size(); ++i)
        if (verdicts[i] == v) return static_cast<int>(i);
    return -1;
}

TEST(BmpRecordRules, TheAnnouncedTotalIsTheThirdFieldReadAsAtMostFourDigits) {
    const struct {
        std::string data;
        long total;
    } cases[] = {
        {"SIG;VX00000000004711;042;12345678;", 42},
        {";VX00000000004711;042;", 42},  // the bytes after "SIG": the first field is empty
        {"SIG;ID;0042;", 42},
        {"SIG;ID;12345;", 1234},  // four characters at most
        {"SIG;ID;7;", 7},
        {"SIG;ID;4x;", 4},  // its leading digits
        {"SIG;ID;x4;", 0},
        {"SIG;ID;;", 0},
        {"SIG;ID;", 0},
        {"SIG;ID", 0},
        {"", 0},
        {std::string("SIG;ID;0\0"
                     "42;",
                     12),
         0},  // a NUL ends the text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BmpRecord::announcedTotal(c.data.data(), c.data.size()), c.total) << c.data;
    }
    // Only the first count bytes are read.
    const std::string text = "SIG;ID;042;";
    EXPECT_EQ(BmpRecord::announcedTotal(text.data(), 9), 4);
    EXPECT_EQ(BmpRecord::announcedTotal(nullptr, 10), 0);
}

TEST(BmpRecordRules, AWaitLengthensOnceThenCompletesAtTheAnnouncedTotal) {
    pinpadsim::verifone::Record shape;
    shape.fields = {"12345678", std::string(40, 'b')};
    const std::string record = pinpadsim::verifone::bmpRecord(shape);
    ASSERT_EQ(record.size(), 77u);
    const struct {
        const char* name;
        std::size_t before;  // bytes of the record received earlier
    } cases[] = {{"whole record", 0}, {"after SIG", 3}};
    for (const auto& c : cases) {
        BmpRecord::Wait wait = BmpRecord::begin(BmpRecord::FIRST_BYTES, c.before, 1000);
        const std::vector<Verdict> verdicts = feed(wait, record.substr(c.before) + "EXTRA");
        // The total is read once the thirty bytes of the record are in.
        EXPECT_EQ(placeOf(verdicts, Verdict::Lengthened), 29 - static_cast<int>(c.before))
            << c.name;
        EXPECT_EQ(verdicts.back(), Verdict::Complete) << c.name;
        EXPECT_EQ(wait.count + c.before, record.size()) << c.name;
    }
}

TEST(BmpRecordRules, ATotalNotAboveWhatIsInNeverCompletesAndTheRoomAlwaysEndsTheWait) {
    const struct {
        const char* name;
        std::string total;  // the length field
        std::size_t room;
        std::size_t bytes;  // bytes offered
        Verdict last;
        std::size_t taken;
    } cases[] = {
        {"total below the thirty in", "025", 1000, 200, Verdict::More, 200},
        {"total equal to the thirty in", "030", 1000, 200, Verdict::More, 200},
        {"total unreadable", "abc", 1000, 200, Verdict::More, 200},
        {"total beyond the room", "999", 100, 200, Verdict::Full, 100},
        {"room smaller than the first bytes", "040", 10, 200, Verdict::Full, 10},
        {"room of one byte", "040", 1, 200, Verdict::Full, 1},
    };
    for (const auto& c : cases) {
        std::string bytes = "SIG;VX00000000004711;" + c.total + ";";
        bytes += std::string(c.bytes - bytes.size(), 'r');
        BmpRecord::Wait wait = BmpRecord::begin(BmpRecord::FIRST_BYTES, 0, c.room);
        const std::vector<Verdict> verdicts = feed(wait, bytes);
        EXPECT_EQ(verdicts.back(), c.last) << c.name;
        EXPECT_EQ(wait.count, c.taken) << c.name;
        EXPECT_EQ(placeOf(verdicts, Verdict::Complete), -1) << c.name;
    }
}

TEST(BmpRecordRules, CheckDigitsAreTheTwoDigitsOfTheCheckValueOverTheBytesBeforeThem) {
    const std::string good = pinpadsim::verifone::bmpRecord();
    pinpadsim::verifone::Record wrong;
    wrong.wrongCheck = true;
    const std::string bad = pinpadsim::verifone::bmpRecord(wrong);
    const std::string goodDigits = good.substr(good.size() - 2);
    // "AB" sums to 131, which is 34 modulo 97; 'A' alone is 65; nothing at all gives 00.
    const struct {
        std::string record;
        bool valid;
        std::string received;
        std::string computed;
    } cases[] = {
        {good, true, goodDigits, goodDigits},
        {"AB34", true, "34", "34"},
        {"AB43", false, "43", "34"},
        {"AB3", false, "B3", "65"},
        {"00", true, "00", "00"},
        {"1", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        const BmpRecord::Check check = BmpRecord::checkDigits(c.record.data(), c.record.size());
        EXPECT_EQ(check.valid, c.valid) << c.record;
        EXPECT_EQ(check.received, c.received) << c.record;
        EXPECT_EQ(check.computed, c.computed) << c.record;
    }
    EXPECT_FALSE(BmpRecord::checkDigits(bad.data(), bad.size()).valid);
}

}  // namespace
