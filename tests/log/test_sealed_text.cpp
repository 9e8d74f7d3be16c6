// Sealed texts: a record sealed under the log key pair holds nothing of its clear text, reads
// back with an independent decipherer, opens to what was sealed, and refuses what is not sealed.
#include <gtest/gtest.h>

#include <string>

#include "log/SealedText.h"
#include "support/openssl_oracle.h"

namespace {

const std::string CARD = "4111111111111111";

TEST(SealedText, ASealedRecordHoldsNoClearTextAndOpensToItself) {
    const std::string receipt =
        "PEL-!-ZQLV.LIBR2;X000000000002024;&&&;00000;12345678;PGC;EUR;1250;" + CARD +
        ";OK;RIGA 1\nRIGA 2\n;RANGHI;";
    const std::string longest = receipt + std::string(4999 - receipt.size(), 'r');
    for (const std::string& text :
         {std::string("A"), std::string("PEL-!-ZQLV.LIBR;X;****;"), receipt, longest}) {
        SCOPED_TRACE(text.substr(0, 40));
        const std::string sealed = SealedText::seal(text);
        ASSERT_TRUE(SealedText::isSealed(sealed));
        const std::string body = sealed.substr(std::string(SealedText::MARKER).size());
        // Hexadecimal only after the marker, so sealed texts written one after another part.
        EXPECT_EQ(body.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(sealed.find(CARD), std::string::npos);
        std::string byOracle;
        ASSERT_TRUE(testsupport::oracle::decipherLogBody(body, byOracle));
        EXPECT_EQ(byOracle, text);
        std::string opened = "stale";
        ASSERT_TRUE(SealedText::open(sealed, opened));
        EXPECT_EQ(opened, text);
    }
    std::string empty = "stale";
    EXPECT_TRUE(SealedText::open(SealedText::seal(""), empty));
    EXPECT_EQ(empty, "");
}

// A clear record, from this version or an earlier one, is never taken for a sealed one; a
// damaged sealed text does not open.
TEST(SealedText, WhatIsNotSealedDoesNotOpen) {
    const std::string marker = SealedText::MARKER;
    const std::string valid = SealedText::seal("PEL-!-ZQLV.LIBR;X;****;" + CARD + ";");
    const std::string cases[] = {
        "PEL-!-ZQLV.LIBR;X000000000002024;****;" + CARD + ";",
        "PEL-!-ZQLV.LIBR2;X000000000002024;&&&;" + CARD + ";",
        valid.substr(1),                                  // the marker cut
        marker + "0123456789abcdef",                      // the initial block alone
        marker + "zz" + valid.substr(marker.size() + 2),  // not hexadecimal
        valid.substr(0, valid.size() - 2),                // not whole blocks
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

}  // namespace
