// A Java cash register pays by card through libkelsid-jni on the till's road (no request asked
// twice): the Java program runs in its own virtual machine, its natives load the real libkelsid
// from the working directory, which talks to the kelsid program with its terminal on the PIN pad
// emulator. The card numbers of the payment (the terminal's, those its receipt prints) reach the
// till and the SSA host whole, and no log of kelsid, libkelsid or the bridge shows one: kelsid's
// enciphered lines are read deciphered, as anyone holding the program can.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "hostlink/ssa_pending_rows.h"
#include "kelsid/kelsid_program_run.h"
#include "support/card_log_scan.h"

using namespace kelsidrun;

namespace {

namespace ingenico = pinpadsim::ingenico;

constexpr double kJavaSeconds = 60.0;

class JniPaymentRoad : public KelsidProgramRun {};

// Receipt lines as the Java program prints them (line feeds as '|').
std::string printed(std::string receipt) {
    for (char& c : receipt)
        if (c == '\n') c = '|';
    return receipt;
}

TEST_F(JniPaymentRoad, AJavaCashRegisterPaysAndConfirmsThroughTheBridge) {
    ingenico::Payment approved;
    // The terminal's card number, pinpadsim::kCardNumber, and those its receipt prints.
    approved.receipt =
        pinpadsim::receiptOf(pinpadsim::Family::Ingenico, testsupport::cardReceiptLines());
    std::vector<Step> script = paymentScript(ingenico::payment(approved));
    for (const Step& s : {Step::expectFrame(), Step::pause(kFirstPollMs), Step::sendAck()})
        script.push_back(s);
    pad->play(script);
    ssa->push(sim::SsaStep::answer("OK", "RANGHI_CODE", "07"));
    testsupport::writeFile(testsupport::homeFile("Ranghi.ini"), "07:4000:\n");
    // DEBUG on: libkelsid writes every line it has.
    start({{"DEBUG", "Y"}});
    std::filesystem::copy_file(testsupport::buildDir() + "/libkelsid.so",
                               testsupport::homeFile("libkelsid.so"),
                               std::filesystem::copy_options::overwrite_existing);

    testsupport::ChildProcess java(
        PELVORIA_JAVA, {"-cp", PELVORIA_JNI_KELSID_CLASSES, "bridgecheck.KelsidPaymentRoad",
                        testsupport::buildDir() + "/libkelsid-jni.so"});
    ASSERT_TRUE(java.waitExit(kJavaSeconds)) << java.out() << java.err();
    EXPECT_EQ(java.exitStatus(), 0) << java.err();
    const std::string out = java.out();
    EXPECT_NE(out.find("payment 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("state 105\n"), std::string::npos) << out;
    EXPECT_NE(out.find("receipt " + printed(convertedReceipt(approved.receipt)) + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("data 07|4000123412341234\n"), std::string::npos) << out;
    EXPECT_NE(out.find("confirmation 0\nstate 107\n"), std::string::npos) << out;
    expectScriptDone();

    // The SSA host has the whole record; kelsid has logged its delivery.
    ASSERT_TRUE(ssa->waitServed(1, kScriptMs));
    ASSERT_TRUE(waitFor([] { return ssatest::pendingRows().empty(); }));
    ASSERT_EQ(ssa->received().size(), 1u);
    for (const char* card : {pinpadsim::kCardNumber, testsupport::kRunCard})
        EXPECT_NE(ssa->received()[0].clear.find(card), std::string::npos) << card;
    testsupport::expectNoCardInAnyLog({pinpadsim::kCardNumber, testsupport::kRunCard,
                                       testsupport::kGroupedCard, testsupport::kWrappedCard},
                                      {"_pinpad.log", "_lib.log"},
                                      {"_EMV_lib.txt", "_EMV_libJNI.txt"});
    // The record's lines are there, the card masked.
    EXPECT_TRUE(testsupport::dayLogHas("_pinpad.log", "400012******1234"));
}

}  // namespace
