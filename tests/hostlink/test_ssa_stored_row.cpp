// The check of a stored notification row before its resend: a row sealed by an earlier version,
// without a check, is taken only when it opens to a whole record as the builders write it, so a
// block damaged on disk never passes for a record; rows in clear and rows sealed with a check keep
// their own rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostlink/SsaStoredRow.h"
#include "hostlink/ssa_builder_records.h"
#include "log/SealedText.h"
#include "support/sealed_records.h"

namespace {

using ssatest::BuilderRecord;
using testsupport::sealedWithoutCheck;

// What read makes of row: the reason it refuses it, or "" and the record it takes.
std::string refusal(const std::string& row, std::string& record) {
    record = "stale";
    const char* reason = SsaStoredRow::read(row, record);
    return reason == nullptr ? std::string() : std::string(reason);
}

TEST(SsaStoredRow, ARowSealedWithoutCheckThatOpensWholeIsTaken) {
    for (const BuilderRecord& r : ssatest::builderRecords()) {
        SCOPED_TRACE(r.name);
        std::string record;
        EXPECT_EQ(refusal(sealedWithoutCheck(r.text), record), "");
        EXPECT_EQ(record, r.text);
    }
}

// One hexadecimal digit changed, in every position of every block (the initial block included):
// the block deciphers to noise and the next one to a changed text. None of these rows is ever
// taken as a record.
TEST(SsaStoredRow, ARowSealedWithoutCheckWithAnyDigitChangedIsNeverTaken) {
    for (const BuilderRecord& r : ssatest::builderRecords()) {
        SCOPED_TRACE(r.name);
        const std::string sealed = sealedWithoutCheck(r.text);
        for (std::size_t at = 0; at < ssatest::cipherDigits(sealed); ++at) {
            std::string record;
            const std::string reason = refusal(ssatest::withDigitChanged(sealed, at), record);
            EXPECT_NE(reason, "") << "block " << at / ssatest::kBlockDigits << " digit " << at;
            EXPECT_EQ(record, "");
        }
    }
}

// Damage other than a changed digit: the text cut (inside a block, at a block's end, to the
// initial block), a character that is no hexadecimal digit, and a record whose fields no
// longer read as the builders write them although every block deciphers.
TEST(SsaStoredRow, ARowSealedWithoutCheckCutOrNotARecordOfTheBuildersIsNeverTaken) {
    const std::string text = ssatest::builderRecords()[0].text;
    const std::string sealed = sealedWithoutCheck(text);
    const std::size_t marker = std::string(SealedText::MARKER).size();
    std::string notHex = sealed;
    notHex[marker + 40] = 'g';
    struct Case {
        const char* name;
        std::string row;
        const char* reason;
    };
    const auto withText = [&text](const std::string& from, const std::string& to) {
        std::string changed = text;
        changed.replace(changed.find(from), from.size(), to);
        return sealedWithoutCheck(changed);
    };
    const std::vector<Case> cases = {
        {"cut inside a block", sealed.substr(0, sealed.size() - 5), "cannot be deciphered"},
        {"last two blocks cut off", sealed.substr(0, sealed.size() - 2 * ssatest::kBlockDigits),
         "not a notification record"},
        {"cut after a field", sealedWithoutCheck(text.substr(0, text.find(";;ACQUISTO") + 1)),
         "damaged record sealed without check"},
        {"half cut off", sealed.substr(0, marker + 8 * ssatest::kBlockDigits),
         "not a notification record"},
        {"initial block alone", sealed.substr(0, marker + ssatest::kBlockDigits),
         "cannot be deciphered"},
        {"not hexadecimal", notHex, "cannot be deciphered"},
        {"card number not digits", withText(ssatest::kRecordCard, "$111111111111111"),
         "damaged record sealed without check"},
        {"amount not digits",
         withText(";00001250;",
                  ";0000\x7f"
                  "250;"),
         "damaged record sealed without check"},
        {"currency", withText(";EUR;", ";EUQ;"), "damaged record sealed without check"},
        {"trailer", withText(";RANGHI;", ";RANGHJ;"), "damaged record sealed without check"},
        {"a field too few", withText(";01;;EUR;", ";01;EUR;"),
         "damaged record sealed without check"},
        {"identifier", withText(ssatest::kRecordRupp, "X00000000000202$"),
         "damaged record sealed without check"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string record;
        EXPECT_EQ(refusal(c.row, record), c.reason);
        EXPECT_EQ(record, "");
    }
}

// The rule of a whole record binds only rows sealed without a check: a row in clear (as an
// earlier version stored it) and a row sealed with its check are taken with any fields after
// their head.
TEST(SsaStoredRow, RowsInClearAndRowsWithACheckKeepTheirRule) {
    const std::string shortRecord =
        std::string("PEL-!-ZQLV.LIBR2;") + ssatest::kRecordRupp + ";&&&;A;\x01;";
    for (const std::string& row : {shortRecord, SealedText::seal(shortRecord)}) {
        std::string record;
        EXPECT_EQ(refusal(row, record), "");
        EXPECT_EQ(record, shortRecord);
    }
    std::string record;
    EXPECT_EQ(refusal(sealedWithoutCheck(shortRecord), record),
              "damaged record sealed without check");
}

}  // namespace
