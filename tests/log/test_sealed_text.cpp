// Sealed texts: a record sealed under the log key pair holds nothing of its clear text, reads
// back with an independent decipherer and check, opens to what was sealed, refuses what is not
// sealed, and never opens once changed; texts sealed by earlier versions, without a check, still
// open.
#include <gtest/gtest.h>

#include <string>

#include "log/SealedText.h"
#include "support/openssl_oracle.h"
#include "support/sealed_records.h"

namespace {

using SealedText::Opening;
using testsupport::sealedWithoutCheck;

const std::string CARD = "4111111111111111";
const std::string RECORD = "PEL-!-ZQLV.LIBR2;X000000000002024;&&&;00000;12345678;PGC;EUR;1250;" +
                           CARD + ";OK;RIGA 1\nRIGA 2\n;RANGHI;";
const std::string MARKER = SealedText::MARKER;
const std::string SEPARATOR = SealedText::CHECK_SEPARATOR;

// text with the hexadecimal digit at `at` replaced by another one.
std::string changedAt(std::string text, std::size_t at) {
    text[at] = text[at] == '0' ? '1' : '0';
    return text;
}

TEST(SealedText, ASealedRecordHoldsNoClearTextAndOpensToItself) {
    const std::string longest = RECORD + std::string(4999 - RECORD.size(), 'r');
    for (const std::string& text : {std::string(""), std::string("A"),
                                    std::string("PEL-!-ZQLV.LIBR;X;****;"), RECORD, longest}) {
        SCOPED_TRACE(text.substr(0, 40));
        const std::string sealed = SealedText::seal(text);
        ASSERT_TRUE(SealedText::isSealed(sealed));
        // Marker, hexadecimal, separator, check digits: nothing else, so texts written one
        // after another part at their markers.
        const std::size_t separator = sealed.find(SEPARATOR);
        ASSERT_NE(separator, std::string::npos);
        EXPECT_EQ(sealed.substr(MARKER.size(), separator - MARKER.size())
                      .find_first_not_of("0123456789abcdef"),
                  std::string::npos);
        EXPECT_EQ(sealed.size(), separator + SEPARATOR.size() + SealedText::CHECK_DIGITS);
        EXPECT_EQ(sealed.find(CARD), std::string::npos);
        std::string byOracle;
        ASSERT_TRUE(testsupport::openSealed(sealed, byOracle));
        EXPECT_EQ(byOracle, text);
        std::string opened = "stale";
        ASSERT_EQ(SealedText::openChecked(sealed, opened), Opening::Opened);
        EXPECT_EQ(opened, text);
    }
}

// A clear record, from this version or an earlier one, is never taken for a sealed one; a
// damaged sealed text does not open.
TEST(SealedText, WhatIsNotSealedDoesNotOpen) {
    const std::string valid = SealedText::seal("PEL-!-ZQLV.LIBR;X;****;" + CARD + ";");
    const std::string cases[] = {
        "PEL-!-ZQLV.LIBR;X000000000002024;****;" + CARD + ";",
        "PEL-!-ZQLV.LIBR2;X000000000002024;&&&;" + CARD + ";",
        valid.substr(1),                                  // the marker cut
        MARKER + "0123456789abcdef",                      // the initial block alone
        MARKER + "zz" + valid.substr(MARKER.size() + 2),  // not hexadecimal
        valid.substr(0, valid.size() - 2),                // the check cut short
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        std::string clear = "stale";
        EXPECT_FALSE(SealedText::open(text, clear));
        EXPECT_EQ(clear, "");
    }
    EXPECT_FALSE(SealedText::isSealed(cases[0]));
    EXPECT_FALSE(SealedText::isSealed(cases[1]));
}

// One digit changed anywhere (the initial block that opens the record's head, a middle block,
// the last block, the check), the separator changed, or the check cut off: the text never opens,
// so a changed card number or amount never reaches the host.
TEST(SealedText, AChangedSealedTextNeverOpens) {
    const std::string sealed = SealedText::seal(RECORD);
    const std::size_t separator = sealed.find(SEPARATOR);
    const std::size_t body = MARKER.size();
    struct Case {
        const char* name;
        std::string text;
        Opening opening;
    };
    const Case cases[] = {
        {"initial block", changedAt(sealed, body + 3), Opening::CheckFailed},
        {"first block of the head", changedAt(sealed, body + 16 + 1), Opening::CheckFailed},
        {"middle block", changedAt(sealed, body + (separator - body) / 2), Opening::CheckFailed},
        {"last block", changedAt(sealed, separator - 1), Opening::CheckFailed},
        {"check digit", changedAt(sealed, sealed.size() - 1), Opening::CheckFailed},
        {"separator", sealed.substr(0, separator) + "~X" + sealed.substr(separator + 2),
         Opening::CheckFailed},
        {"upper-case check", sealed.substr(0, separator + 2) + "ABCDEF0123456789",
         Opening::CheckFailed},
        {"check cut off", sealed.substr(0, separator), Opening::CheckFailed},
        {"check and separator digits",
         sealed.substr(0, separator) + "00" + sealed.substr(separator + 2), Opening::NotDeciphered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.text, sealed);
        std::string clear = "stale";
        EXPECT_EQ(SealedText::openChecked(c.text, clear), c.opening);
        EXPECT_EQ(clear, "");
    }
}

// Texts of the format without a check still open; one that opens to the tag of a checked text
// lost its check and does not.
TEST(SealedText, TextsSealedWithoutACheckStillOpen) {
    std::string clear;
    EXPECT_EQ(SealedText::openChecked(sealedWithoutCheck(RECORD), clear), Opening::Opened);
    EXPECT_EQ(clear, RECORD);
    EXPECT_EQ(SealedText::openChecked(MARKER, clear), Opening::Opened);
    EXPECT_EQ(clear, "");
    EXPECT_EQ(SealedText::openChecked(
                  sealedWithoutCheck(std::string(SealedText::CHECKED_TAG) + RECORD), clear),
              Opening::CheckFailed);
    EXPECT_EQ(clear, "");
    EXPECT_EQ(SealedText::openChecked(RECORD, clear), Opening::NotSealed);
}

}  // namespace
