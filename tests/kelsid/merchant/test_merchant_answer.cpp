// Reading the merchant server's deciphered answers (fidelity payment, status, advanced text)
// and the QR data as the terminal shows it: fields counted from the clear header, cut to their
// buffers, missing ones empty; dots, links and Base64 codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kelsid/merchant/MerchantAnswer.h"

namespace {

// The clear header that opens each answer: three fields each ended by ';'. The readers count the
// answer's own fields only after it.
const std::string HEAD = "PEL-!-ZQLV.LIBR;X000000000002024;123;";

// After the header, a payment answer is split at '$'. The fourth field is the outcome, the sixth
// is the type and the seventh is the message. The terminal id is the part of the message before
// its first ';'.
TEST(MerchantAnswer, APaymentAnswerGivesOutcomeTypeMessageAndTerminalId) {
    MerchantAnswer::Payment p;
    MerchantAnswer::readPayment((HEAD + "DTP$000$SIM$OK$00$PCM$TERM0001;Punti 10;x$").c_str(), p);
    EXPECT_STREQ(p.outcome, "OK");
    EXPECT_STREQ(p.type, "PCM");
    EXPECT_STREQ(p.message, "TERM0001;Punti 10;x");
    EXPECT_STREQ(p.terminalId, "TERM0001");
    // Outcome OK with type PCM asks for a confirmation. The check at the end of this test shows
    // that OK with an empty type does not.
    EXPECT_TRUE(MerchantAnswer::toConfirm(p));

    // Longer fields are cut to what is kept; missing ones are empty.
    MerchantAnswer::readPayment((HEAD + "a$b$c$OKOKOKOKOKOK$e$PCMX$TERMINAL-1234").c_str(), p);
    // A twelve-character outcome keeps its first nine characters. The type keeps three characters
    // and the terminal id keeps nine.
    EXPECT_STREQ(p.outcome, "OKOKOKOKO");
    EXPECT_STREQ(p.type, "PCM");
    EXPECT_STREQ(p.terminalId, "TERMINAL-");
    EXPECT_FALSE(MerchantAnswer::accepted(p));
    // The same Payment is reused, so the empty type and message prove that each read clears the
    // fields a shorter answer does not reach.
    MerchantAnswer::readPayment((HEAD + "a$b$c$OK").c_str(), p);
    EXPECT_STREQ(p.outcome, "OK");
    EXPECT_STREQ(p.type, "");
    EXPECT_STREQ(p.message, "");
    EXPECT_FALSE(MerchantAnswer::toConfirm(p));
    // An empty answer, with no header at all, still leaves the outcome empty.
    MerchantAnswer::readPayment("", p);
    EXPECT_STREQ(p.outcome, "");
}

// The fourth '$' field is the status, and OX is pending. The sixth field is the message, and its
// third ';' part is the final outcome.
TEST(MerchantAnswer, AStatusAnswerGivesStatusMessageAndFinalOutcome) {
    MerchantAnswer::Status s;
    MerchantAnswer::readStatus((HEAD + "GST$000$SIM$OX$00$T1;20261212;OK;fine$").c_str(), s);
    EXPECT_TRUE(MerchantAnswer::pending(s));
    EXPECT_STREQ(s.message, "T1;20261212;OK;fine");
    EXPECT_STREQ(s.outcome, "OK");
    // PG is not pending. A message of only two ';' parts gives no final outcome.
    MerchantAnswer::readStatus((HEAD + "GST$000$SIM$PG$00$T1;x$").c_str(), s);
    EXPECT_FALSE(MerchantAnswer::pending(s));
    EXPECT_STREQ(s.outcome, "");
}

// The text is the first ';' field after the header. Its first three dash-separated parts are
// outcome, description and payment id, and the rest is the QR data.
TEST(MerchantAnswer, AnAdvancedAnswerIsTheFourthFieldSplitAtDashes) {
    MerchantAnswer::Advanced a;
    MerchantAnswer::readAdvanced((HEAD + "OX-Attesa-PAY77-https://q.example/a|b|c|1;rest;").c_str(),
                                 a);
    EXPECT_STREQ(a.text, "OX-Attesa-PAY77-https://q.example/a|b|c|1");
    EXPECT_STREQ(a.outcome, "OX");
    EXPECT_STREQ(a.description, "Attesa");
    EXPECT_STREQ(a.paymentId, "PAY77");
    EXPECT_STREQ(a.qrData, "https://q.example/a|b|c|1");

    // readAdvancedText takes the text without a header. With 1100 characters and no dash, the text
    // is cut to TEXT_SIZE - 1. The outcome, being the whole text, is cut to OUTCOME_SIZE - 1, and
    // the QR data stays empty.
    const std::string longText(1100, 'z');
    MerchantAnswer::readAdvancedText(longText.c_str(), a);
    EXPECT_EQ(std::strlen(a.text), MerchantAnswer::TEXT_SIZE - 1);
    EXPECT_EQ(std::strlen(a.outcome), MerchantAnswer::OUTCOME_SIZE - 1);
    EXPECT_STREQ(a.qrData, "");
}

TEST(MerchantAnswer, QrDataIsShownWithDotsLinksAndCodesAsItsFlagAndPayTypeSay) {
    const struct {
        const char* data;
        int payType;
        const char* shown;
    } cases[] = {
        {"a.b.c|x|y|", 4, "a-b-c|x|y|"},
        {"a.b.c|x|y", 4, "a-b-c|x|y"},  // no flag field: empty
        {"http://q.example|x|y|", 4, "http://q.example|x|y|"},
        {"http://q.example|x|y|1", 4, "http://q-example|x|y|1"},
        {"a.b|x|y|0", 6, "a.b|x|y|0"},
        {"pre|QUJD|post.x|", 7, "pre|ABC|post.x|"},
        {"pre||post|", 9, "pre||post|"},
        {"aHR0cA|aHR0cA|", 7, "http|http|"},  // every occurrence of the field's text
    };
    // prepareQrData edits the buffer in place and returns 1 in every case. With pay type 4 it
    // turns dots into dashes, except in a link whose flag is not 1. Pay type 7 replaces Base64
    // fields with their decoding.
    for (const auto& c : cases) {
        char data[MerchantAnswer::QR_DATA_SIZE];
        std::strcpy(data, c.data);
        EXPECT_EQ(MerchantAnswer::prepareQrData(data, sizeof data, c.payType), 1) << c.data;
        EXPECT_STREQ(data, c.shown) << c.data;
    }
}

}  // namespace
