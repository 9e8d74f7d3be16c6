// The card-number scan of the log files: it sees a card number in every way a log may show it
// (in one run, in groups, broken by a line end, cut, in hexadecimal of either case and pairing,
// in an enciphered line) and takes neither its masked form nor other digits for one.
#include <gtest/gtest.h>

#include <string>

#include "base/Hex.h"
#include "crypto/KeyMaterial.h"
#include "support/card_log_scan.h"
#include "support/openssl_oracle.h"
#include "support/test_home.h"

namespace {

constexpr char kCard[] = "4539578763621486";

std::string hexOf(const std::string& text, bool upper = false) {
    std::string hex;
    Hex::encode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), hex, upper);
    return hex;
}

TEST(CardLogScan, SeesACardNumberInEveryFormALogMayShowAndNotItsMaskedForm) {
    const struct Case {
        std::string text;
        bool seen;
    } cases[] = {
        {"CARTA 4539578763621486;", true},
        {"CARTA 4539 5787 6362 1486", true},
        {"CARTA 4539-5787-6362-1486", true},
        {"NUMERO CARTA 45395787636\n21486", true},
        {"NUMERO CARTA 45395787636\r\n21486", true},
        {"NUMERO CARTA 45395787636\\x0a21486", true},
        {"cut after 4539578", true},
        {"Received " + hexOf(kCard), true},
        {"Received a" + hexOf(kCard), true},
        {"Received " + hexOf("CARTA 4539-5787-6362-1486", true), true},
        {"34 35 33 39 35 37 38 37 36 33 36 32 31 34 38 36", true},
        {"CARTA 453957******1486", false},
        {"CARTA 4539 57** **** 1486", false},
        {"Received " + hexOf("CARTA 453957******1486"), false},
        {"ticket 1234567890 importo 00001250 EAN 8001234567890", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!testsupport::cardDigitsShown(c.text, kCard).empty(), c.seen) << c.text;
    EXPECT_FALSE(
        testsupport::cardDigitsShown("CARTA 5425 2334 3010 9903", "5425 2334 3010 9903").empty())
        << "a card number given in groups";
}

// An enciphered line is read deciphered (an empty body is no enciphered line); a library's
// lines, which have no server head, as written.
TEST(CardLogScan, ReadsEncipheredLinesDecipheredAndClearLinesAsWritten) {
    testsupport::resetHome();
    const std::string key =
        std::string(KeyMaterial::LOG_KEY1, 8) + std::string(KeyMaterial::LOG_KEY2, 8);
    const std::string iv = "01234567";
    std::string cipher;
    ASSERT_TRUE(testsupport::oracle::run(EVP_des_ede_cbc(), true, key, iv, true,
                                         std::string("Record: ") + kCard + ";", cipher));
    const std::string head = "[HOST_EMV_2.0.2.4] 2026-01-05 09:41:07.042 ";
    testsupport::writeFile(
        testsupport::homeFile("20260105_pinpad.log"),
        head + "D. \n" + head + "I. " + hexOf(iv + cipher) + "\n" + head + "W. clear warn\n");
    testsupport::writeFile(testsupport::homeFile("20260105_EMV_lib.txt"),
                           "\n2026-01-05 09:41:07.042 lib_v2.0.2.4 Pagamento"
                           "\n2026-01-05 09:41:07.043 lib_v2.0.2.4 CARTA 4539 5787 6362 1486");
    const auto scans = testsupport::scanHomeLogs({kCard});
    const testsupport::CardLogScan server = testsupport::scanOf(scans, "_pinpad.log");
    EXPECT_EQ(server.enciphered, 1u);
    EXPECT_EQ(server.deciphered, 1u);
    EXPECT_EQ(server.sightings.size(), 1u);
    EXPECT_EQ(testsupport::scanOf(scans, "_EMV_lib.txt").sightings.size(), 1u);
    testsupport::resetHome();
}

}  // namespace
