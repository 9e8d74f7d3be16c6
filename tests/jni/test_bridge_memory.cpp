// The natives of both bridges driven in-process through a Java virtual machine of the invocation
// API, with every output of the recording client library at the longest the real library
// writes and the Java arrays short, empty or null: nothing is written past a buffer or an array
// (the sanitizer builds watch), what fits is copied back, and no native raises a Java exception:
// an output array missing or too short for what the native always writes ends the native with
// -1 before anything is asked, an answer longer than its array is 1010 and never cut. Also: a
// bridge's own calls stay inside it when the process exports functions of the same names.
#include <gtest/gtest.h>
#include <jni.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "jni/jvm_driver.h"
#include "support/test_home.h"

using jnitest::filledArray;
using jnitest::javaEnv;
using jnitest::LoadedBridge;
using jnitest::LocalFrame;
using jnitest::shown;
using jnitest::textArray;

namespace {

// Counts calls that reach the program's own Pagamento defined further down. Only that function
// increments it. The interposition test expects it to stay at 0, which shows the bridge never
// bound its call to the program's export.
int interposedCalls = 0;

// The client libraries' result for an answer too long for its output.
constexpr jint kTooLong = 1010;

// The array lengths every native is driven with; -1 stands for a null array.
const int kLengths[] = {-1, 0, 1, 9};

// Outputs of libkelsid's entries at their longest.
const std::vector<std::string> kKelsidScript = {
    "Pagamento.5.raw=0123456789",    "PagamentoPlus.5.raw=0123456789",
    "GetScontrino.3=*7998:r",        "GetScontrinoDatiAgg.3=*7998:r",
    "GetScontrinoDatiAgg.4=*149:d",  "GetStato.3=*7:s",
    "GetMsgErrore.3=*7:m",           "GetNumErrore.3=*7:n",
    "PagamentoDTP.5.raw=0123456789", "PaymentBPE.3.raw=0123456789",
    "ChiusuraBPE.1.raw=0123456789",  "TotaliBPE.1.raw=0123456789",
    "BalanceBPE.1.raw=0123456789",   "GetStatoChiBPE.3=*3:9",
    "GetScontrinoChiBPE.3=*2000:c",  "PagamentoADV.6.raw=0123456789",
    "StornoADV.7.raw=0123456789",    "PagamentoADVGetResult.6.raw=0123456789",
    "VoidBPE.3.raw=0123456789",      "PaymentCeliachia.6.raw=0123456789"};

// Outputs of libvantor's entries at their longest.
const std::vector<std::string> kVantorScript = {"RichiestaPIN.5.raw=0123456789",
                                                "InquiryPIN.3.raw=0123456789",
                                                "GetStato.2=*3:5",
                                                "GetStatoRicarica.2=*3:5",
                                                "GetIdOperazione.3=*20:i",
                                                "GetNumErr.2=*7:e",
                                                "GetMsgErr.2=*99:m",
                                                "GetDatiOper.4=*20:a",
                                                "GetDatiOper.5=*24:b",
                                                "GetDatiOper.6=*8:c",
                                                "GetDatiOper.7=*11:d",
                                                "GetDatiOper.8=*10:e",
                                                "GetDatiOper.9=*5:f",
                                                "GetDatiOper.10=*19:g",
                                                "GetDatiOper.11=*40:h",
                                                "GetDatiOper.12=*4000:i",
                                                "GetDatiOper.13=*40:j",
                                                "GetDatiOper.14=*40:k",
                                                "GetDatiOper.15=*40:l",
                                                "GetDatiOper.16=*40:m",
                                                "GetDatiOper.17=*40:n",
                                                "GetDatiOper.18=*14:o",
                                                "GetDatiOper.19=*100:p"};

// Outputs of libvantor's gift-card, voucher, bill, PagoPA and query entries at their longest.
const std::vector<std::string> kGiftScript = {"GiftCardActivation.5.raw=0123456789",
                                              "GiftCardLoading.5.raw=0123456789",
                                              "GiftCardPayment.6.raw=0123456789",
                                              "GiftCardBalance.3.raw=0123456789",
                                              "GiftCardCancellation.5.raw=0123456789",
                                              "CheckAvailablityBP.4.raw=0123456789",
                                              "OpenTicketBC.4.raw=0123456789",
                                              "CloseTicketBC.4.raw=0123456789",
                                              "ValidationBuonoChiaroBC.5.raw=0123456789",
                                              "VoidBuonoChiaroBC.6.raw=0123456789",
                                              "RiallineamentoBC.1.raw=0123456789",
                                              "DematerializzazioneBP.2.raw=0123456789",
                                              "ReverseTransactionDBP.2.raw=0123456789",
                                              "CommitTransactionDBP.2.raw=0123456789",
                                              "RiallineamentoDBP.1.raw=0123456789",
                                              "GetStato.2=*3:5",
                                              "GetStatoRicarica.2=*3:5",
                                              "GetNumErr.2=*7:e",
                                              "GetMsgErr.2=*99:m",
                                              "GetMsgEsito.2=*44999:o",
                                              "GetDatiOper.4=*20:a",
                                              "GetDatiOper.5=*24:b",
                                              "GetDatiOper.6=*8:c",
                                              "GetDatiOper.12=*4000:i",
                                              "GetDatiOper.13=*40:j",
                                              "GetDatiOper.19=*100:p",
                                              "GetDatiOperBP.4=*20:a",
                                              "GetDatiOperBP.5=*24:b",
                                              "GetDatiOperBP.6=*9:c",
                                              "GetDatiOperBP.12=*49999:i",
                                              "GetDatiOperBP.13=*40:j",
                                              "GetDatiOperBP.19=*100:p",
                                              "GetTransidOperation.1=*149:t",
                                              "GetTransidOperation.2=*1023:d",
                                              "BolletteGetMsgErr.2=*4:e",
                                              "BolletteGetMsgErr.3=*99:m",
                                              "BolletteGetScontrino.2=*4999:r",
                                              "RichiestaBillPayment.2.raw=0123456789",
                                              "VerificaBollettino.4.raw=0123456789",
                                              "VerificaUtenzaBarCode.7.raw=0123456789",
                                              "PagamentoPa.9.raw=0123456789",
                                              "ConfirmPagamentoPa.6.raw=0123456789",
                                              "VerificaStatoPa.4.raw=0123456789",
                                              "PagamentoPOSPA.6.raw=0123456789",
                                              "PaymentHybridBPE.8.raw=0123456789"};

// Fixture shared by every test below. Each test gets the process's one virtual machine and a local
// frame that holds the Java arrays it creates. Tests that create arrays in loops push nested
// LocalFrames of their own so one iteration's references do not pile up in this frame.
class BridgeMemory : public ::testing::Test {
  protected:
    // javaEnv starts the virtual machine at its first call and then returns the same environment,
    // so every test of the program drives the same machine and thread.
    void SetUp() override {
        env = javaEnv();
        // PushLocalFrame returns 0 on success. ASSERT_EQ ends the test at once if no frame could
        // be pushed, so no native is driven without room for its local references.
        ASSERT_EQ(env->PushLocalFrame(LocalFrame::kCapacity), 0);
    }
    // Pops the frame pushed in SetUp, releasing every local reference the test created outside a
    // nested frame. No result reference is carried out, hence nullptr.
    void TearDown() override { env->PopLocalFrame(nullptr); }

    // The recording library in place of the client library, with its script.
    static void installRecording(const char* recording, const char* libraryName,
                                 const std::vector<std::string>& script) {
        // The recording library built under the build tree's tests directory takes the client
        // library's file name in the home directory, which is the directory LoadedBridge copies
        // into the bridge's pathJNI. overwrite_existing lets a later test or row replace an
        // earlier copy.
        std::filesystem::copy_file(testsupport::buildDir() + "/tests/" + recording,
                                   testsupport::homeFile(libraryName),
                                   std::filesystem::copy_options::overwrite_existing);
        // Joins the script lines with newlines. The recording library splits each line at its
        // first '=' and ignores lines without one.
        std::string text;
        for (const std::string& line : script) text += line + "\n";
        // The recording library builds a Recorder for each entry call, and its constructor reads
        // stub_script.txt again. A script rewritten between calls therefore applies to the next
        // call without reloading anything.
        testsupport::writeFile(testsupport::homeFile("stub_script.txt"), text);
    }

    // Maps the lengths of kLengths to arrays: -1 gives a null reference and any other length gives
    // a fresh array of 'x'. For example, 9 gives "xxxxxxxxx", which is one short of the
    // ten-character scripted tickets.
    jcharArray arrayOf(int length) const {
        return length < 0 ? nullptr : filledArray(env, length, 'x');
    }

    // Calls the native name of bridge with the environment, no class and args.
    template <typename... Args>
    jint call(const LoadedBridge& bridge, const char* name, Args... args) const {
        // LoadedBridge::call deduces the native's parameter types from the arguments as passed.
        // The callers therefore pass exact JNI types such as jlong{1250} or
        // static_cast<jboolean>(1), because a plain int literal would be read as a jint.
        return bridge.call(env, name, args...);
    }

    // A native that must neither fail nor raise: 0 from the recording library.
    void expectClean(const char* name, jint result) const {
        // With no ".ret" line in the script the recording library returns 0, so any other value
        // came from the bridge itself.
        EXPECT_EQ(result, 0) << name;
        EXPECT_FALSE(env->ExceptionCheck()) << name << " raised";
        // The pending exception is cleared after the check, so an exception from one native cannot
        // fail the check of the next call or be carried into later JNI calls.
        env->ExceptionClear();
    }

    // A native with outputs, driven with arrays that may be too short for them: 0, -1 for an
    // array missing or too short for what the native always writes, 1010 for an answer longer
    // than its array, and never a Java exception.
    void expectBounded(const char* name, jint result) const {
        // The three results the file header allows: 0 when everything fits, -1 for an output
        // missing or too short for its fixed copy, and 1010 for an answer longer than its array.
        EXPECT_TRUE(result == 0 || result == -1 || result == kTooLong) << name << ": " << result;
        EXPECT_FALSE(env->ExceptionCheck()) << name << " raised";
        env->ExceptionClear();
    }

    // Set in SetUp. It is the same pointer in every test, because javaEnv keeps its virtual
    // machine and environment in statics.
    JNIEnv* env = nullptr;
};

// Drives every native of the LibPelvoria class in libkelsid-jni once for each length of kLengths,
// with the script's outputs at their longest.
TEST_F(BridgeMemory, KelsidNativesWithShortEmptyAndNullArrays) {
    // The recording library and its script are put in place before the bridge is opened, so the
    // bridge finds the recording copy under the client library's name.
    installRecording("librecording_kelsid.so", "libkelsid.so", kKelsidScript);
    // Opens the bridge from the build tree with RTLD_LOCAL and points its pathJNI at the home
    // directory. The destructor closes it at the end of the test.
    LoadedBridge bridge("libkelsid-jni.so", testsupport::home());
    // i and j only give the native's int and long parameters their JNI types; their values are not
    // checked anywhere in this loop.
    const jint i = 1;
    const jlong j = 1250;
    // Null, empty, one character and nine characters. Each is shorter than the ten-character
    // tickets and the longer texts of kKelsidScript, so every output is exercised while too short.
    for (const int n : kLengths) {
        SCOPED_TRACE("array length " + std::to_string(n));
        // A fresh array for each argument, so no two parameters of a call share one Java array,
        // and one native's write-back cannot change another parameter.
        auto a = [&] { return arrayOf(n); };
        // The script gives Pagamento's fifth parameter a ten-character ticket without a
        // terminator. No array of this loop can hold it, so only a bounded result and no exception
        // are demanded.
        expectBounded("Pagamento", call(bridge, KELSID("Pagamento"), i, i, j, i, a()));
        expectBounded("PagamentoPlus", call(bridge, KELSID("PagamentoPlus"), i, i, j, i, a(), a()));
        // Natives checked with expectClean must give 0 for null and empty arrays alike, because
        // the scripts give them no outputs to write.
        expectClean("Conferma", call(bridge, KELSID("Conferma"), i, i, a()));
        expectClean("Storno", call(bridge, KELSID("Storno"), i, i, a(), i));
        expectClean("StornoPlus", call(bridge, KELSID("StornoPlus"), i, i, a(), i, a()));
        expectBounded("GetScontrino", call(bridge, KELSID("GetScontrino"), i, a(), a()));
        expectBounded("GetScontrinoDatiAgg",
                      call(bridge, KELSID("GetScontrinoDatiAgg"), i, a(), a(), a()));
        expectBounded("GetStato", call(bridge, KELSID("GetStato"), i, a(), a()));
        expectBounded("GetMsgErrore", call(bridge, KELSID("GetMsgErrore"), i, a(), a()));
        expectBounded("GetNumErrore", call(bridge, KELSID("GetNumErrore"), i, a(), a()));
        // The cast makes the deduced parameter a jboolean, one byte, matching the native rather
        // than an int.
        expectClean("RichiestaTotali",
                    call(bridge, KELSID("RichiestaTotali"), i, a(), static_cast<jboolean>(1)));
        // Chiusura takes no arrays, so it is called the same way in every iteration.
        expectClean("Chiusura", call(bridge, KELSID("Chiusura"), i, i));
        expectBounded("PagamentoDTP", call(bridge, KELSID("PagamentoDTP"), j, a(), a(), a(), a()));
        expectBounded("PaymentBPE", call(bridge, KELSID("PaymentBPE"), j, a(), a()));
        expectClean("RiStampaScontrinoBPE", call(bridge, KELSID("RiStampaScontrinoBPE"), a()));
        expectBounded("ChiusuraBPE", call(bridge, KELSID("ChiusuraBPE"), a()));
        expectBounded("TotaliBPE", call(bridge, KELSID("TotaliBPE"), a()));
        expectBounded("BalanceBPE", call(bridge, KELSID("BalanceBPE"), a()));
        expectBounded("GetStatoChiBPE", call(bridge, KELSID("GetStatoChiBPE"), a(), a(), a()));
        // Its receipt does not fit any of these arrays: 1010 (a null one: -1), nothing written.
        EXPECT_EQ(call(bridge, KELSID("GetScontrinoChiBPE"), j, a(), a()), n < 0 ? -1 : kTooLong);
        // Checked without ExceptionClear, since no exception is expected to be pending here.
        EXPECT_FALSE(env->ExceptionCheck());
        expectClean("RiStampaScontrino", call(bridge, KELSID("RiStampaScontrino"), a()));
        expectBounded("PagamentoADV",
                      call(bridge, KELSID("PagamentoADV"), i, j, a(), a(), a(), a()));
        expectBounded("StornoADV",
                      call(bridge, KELSID("StornoADV"), i, j, a(), a(), a(), a(), a()));
        expectBounded("PagamentoADVGetResult",
                      call(bridge, KELSID("PagamentoADVGetResult"), i, j, a(), a(), a(), a()));
        expectBounded("VoidBPE", call(bridge, KELSID("VoidBPE"), j, a(), a()));
        expectBounded("PaymentCeliachia",
                      call(bridge, KELSID("PaymentCeliachia"), j, a(), a(), a(), a(), a()));
        expectClean("StornoCeliachia", call(bridge, KELSID("StornoCeliachia"), a(), a()));
    }

    // What fits is copied back; a text longer than its array is not, and the native gives 1010.
    jcharArray state = filledArray(env, 7, 'x');
    // The seven-character array matches GetStato.3=*7:s exactly, so the whole answer is copied
    // back as "sssssss".
    EXPECT_EQ(call(bridge, KELSID("GetStato"), i, textArray(env, "0123456789"), state), 0);
    EXPECT_EQ(shown(env, state), "sssssss");
    // Two characters against the 7998 'r' of GetScontrino.3: the answer does not fit, so the
    // native must give 1010 and leave "xx" as it was.
    jcharArray receipt = filledArray(env, 2, 'x');
    EXPECT_EQ(call(bridge, KELSID("GetScontrino"), i, textArray(env, "0123456789"), receipt),
              kTooLong);
    EXPECT_EQ(shown(env, receipt), "xx");
    // A ticket array of 3000 'y' passed to StornoPlus, a native the script gives no output.
    jcharArray longTicket = filledArray(env, 3000, 'y');
    // The result is not checked here; only what the call leaves in the ticket array.
    call(bridge, KELSID("StornoPlus"), i, i, longTicket, i, textArray(env, "T"));
    // Expected content: the first ten 'y' stay, and every one of the other 2990 places (3000 − 10)
    // holds U+0000.
    EXPECT_EQ(
        shown(env, longTicket), std::string(10, 'y') + [] {
            std::string zeros;
            // shown writes U+0000 as the two characters "\0", so the expected text is built from
            // 2990 copies of that pair.
            for (int k = 0; k < 2990; ++k) zeros += "\\0";
            return zeros;
        }());
}

// Drives the LibPelvoriaRicariche natives of libvantor-jni with kVantorScript, again once for each
// length of kLengths.
TEST_F(BridgeMemory, RicaricheNativesWithShortEmptyAndNullArrays) {
    installRecording("librecording_vantor.so", "libvantor.so", kVantorScript);
    LoadedBridge bridge("libvantor-jni.so", testsupport::home());
    const jlong j = 42;
    for (const int n : kLengths) {
        SCOPED_TRACE("array length " + std::to_string(n));
        // A fresh array on each use, as in the Kelsid loop.
        auto a = [&] { return arrayOf(n); };
        // The fifth parameter of RichiestaPIN receives the scripted ten-character raw ticket;
        // every array here is at most nine long.
        expectBounded("RichiestaPIN", call(bridge, RICARICHE("RichiestaPIN"), a(), j, a(), j, a()));
        expectBounded("GetStato", call(bridge, RICARICHE("GetStato"), a(), a()));
        expectBounded("GetStatoRicarica", call(bridge, RICARICHE("GetStatoRicarica"), a(), a()));
        expectBounded("GetIdOperazione", call(bridge, RICARICHE("GetIdOperazione"), a(), a(), a()));
        expectClean("ConfermaRicarica",
                    call(bridge, RICARICHE("ConfermaRicarica"), a(), j, a(), a(), j));
        expectClean("Annullo", call(bridge, RICARICHE("Annullo"), a(), j, a()));
        expectClean("InquiryPIN", call(bridge, RICARICHE("InquiryPIN"), a(), a(), a()));
        // Arrays shorter than a fixed copy-back length: -1 before the entry, nothing raised; the
        // script's error code of 7 does not fit the 4 of its copy: 1010, never cut.
        EXPECT_EQ(call(bridge, RICARICHE("GetNumErr"), a(), a()), n >= 4 ? kTooLong : -1);
        EXPECT_FALSE(env->ExceptionCheck());
        // GetMsgErr needs 101 characters, as the CheckedOutputs rows state. Nine is the longest
        // length here, so every iteration gives -1.
        EXPECT_EQ(call(bridge, RICARICHE("GetMsgErr"), a(), a()), -1);
        EXPECT_FALSE(env->ExceptionCheck());
        // GetDatiOper's sixteen outputs each need a fixed length of at least 6, so no length of
        // kLengths passes every check and the result is always -1.
        EXPECT_EQ(call(bridge, RICARICHE("GetDatiOper"), a(), j, a(), a(), a(), a(), a(), a(), a(),
                       a(), a(), a(), a(), a(), a(), a(), a(), a(), a()),
                  -1);
        EXPECT_FALSE(env->ExceptionCheck());
    }
    // Three places against the script's 20 'i' for GetIdOperazione: the answer is longer than the
    // array, so 1010 and the array unchanged.
    jcharArray id = filledArray(env, 3, 'x');
    EXPECT_EQ(
        call(bridge, RICARICHE("GetIdOperazione"), textArray(env, "0001"), textArray(env, "T"), id),
        kTooLong);
    // "xxx" shows that nothing of the 20-character answer, not even a cut part, reached the array.
    EXPECT_EQ(shown(env, id), "xxx");
}

// Drives the LibPelvoriaGiftCard natives of libvantor-jni with kGiftScript, covering gift cards,
// vouchers, bills and PagoPA.
TEST_F(BridgeMemory, GiftCardNativesWithShortEmptyAndNullArrays) {
    installRecording("librecording_vantor.so", "libvantor.so", kGiftScript);
    LoadedBridge bridge("libvantor-jni.so", testsupport::home());
    const jint i = 1;
    const jlong j = 42;
    for (const int n : kLengths) {
        SCOPED_TRACE("array length " + std::to_string(n));
        auto a = [&] { return arrayOf(n); };
        expectBounded("GiftCardActivation",
                      call(bridge, GIFTCARD("GiftCardActivation"), j, j, a(), a(), a()));
        expectBounded("GiftCardLoading",
                      call(bridge, GIFTCARD("GiftCardLoading"), j, j, a(), a(), a()));
        expectBounded("GiftCardPayment",
                      call(bridge, GIFTCARD("GiftCardPayment"), j, j, a(), a(), a(), a()));
        expectBounded("GiftCardBalance", call(bridge, GIFTCARD("GiftCardBalance"), a(), a(), a()));
        expectBounded("GiftCardCancellation",
                      call(bridge, GIFTCARD("GiftCardCancellation"), j, a(), a(), a(), a()));
        expectClean("Attivazione", call(bridge, GIFTCARD("Attivazione"), j, j, a(), a()));
        expectClean("DisAttivazione", call(bridge, GIFTCARD("DisAttivazione"), j, a(), a()));
        expectBounded("CheckAvailablityBP",
                      call(bridge, GIFTCARD("CheckAvailablityBP"), j, a(), a(), a()));
        expectClean("CommitTransactionBP",
                    call(bridge, GIFTCARD("CommitTransactionBP"), j, a(), a(), a()));
        expectClean("ReverseTransactionBP",
                    call(bridge, GIFTCARD("ReverseTransactionBP"), j, a(), a(), a()));
        expectClean("RiallineamentoBP", call(bridge, GIFTCARD("RiallineamentoBP"), a()));
        expectBounded("OpenTicketBC", call(bridge, GIFTCARD("OpenTicketBC"), j, a(), a(), a()));
        expectBounded("CloseTicketBC", call(bridge, GIFTCARD("CloseTicketBC"), j, a(), a(), a()));
        expectBounded("ValidationBuonoChiaroBC",
                      call(bridge, GIFTCARD("ValidationBuonoChiaroBC"), j, a(), a(), a(), a()));
        expectBounded("VoidBuonoChiaroBC",
                      call(bridge, GIFTCARD("VoidBuonoChiaroBC"), j, a(), a(), a(), a(), a()));
        expectBounded("RiallineamentoBC", call(bridge, GIFTCARD("RiallineamentoBC"), a()));
        expectBounded("DematerializzazioneBP",
                      call(bridge, GIFTCARD("DematerializzazioneBP"), a(), a()));
        expectBounded("ReverseTransactionDBP",
                      call(bridge, GIFTCARD("ReverseTransactionDBP"), a(), a()));
        expectBounded("CommitTransactionDBP",
                      call(bridge, GIFTCARD("CommitTransactionDBP"), a(), a()));
        expectBounded("RiallineamentoDBP", call(bridge, GIFTCARD("RiallineamentoDBP"), a()));
        expectBounded("GetStato", call(bridge, GIFTCARD("GetStato"), a(), a()));
        expectBounded("GetStatoRicarica", call(bridge, GIFTCARD("GetStatoRicarica"), a(), a()));
        expectBounded("GetNumErr", call(bridge, GIFTCARD("GetNumErr"), a(), a()));
        expectBounded("GetMsgErr", call(bridge, GIFTCARD("GetMsgErr"), a(), a()));
        // GetDatiOper and GetDatiOperBP take the same argument list: an input, a long, an input
        // and sixteen outputs.
        for (const char* name : {GIFTCARD("GetDatiOper"), GIFTCARD("GetDatiOperBP")})
            expectBounded(name, call(bridge, name, a(), j, a(), a(), a(), a(), a(), a(), a(), a(),
                                     a(), a(), a(), a(), a(), a(), a(), a(), a()));
        expectBounded("VerificaUtenzaBarCode", call(bridge, GIFTCARD("VerificaUtenzaBarCode"), a(),
                                                    a(), a(), a(), a(), a(), a()));
        expectClean("ConfermaPagamentoBollette",
                    call(bridge, GIFTCARD("ConfermaPagamentoBollette"), a(), i, a(), a()));
        expectClean("AnnulloBollette", call(bridge, GIFTCARD("AnnulloBollette"), a(), a(), a()));
        expectBounded("GetTransidOperation",
                      call(bridge, GIFTCARD("GetTransidOperation"), a(), a()));
        expectBounded("BolletteGetMsgErr",
                      call(bridge, GIFTCARD("BolletteGetMsgErr"), a(), a(), a()));
        expectBounded("BolletteGetScontrino",
                      call(bridge, GIFTCARD("BolletteGetScontrino"), a(), a()));
        expectBounded("RichiestaBillPayment",
                      call(bridge, GIFTCARD("RichiestaBillPayment"), a(), a()));
        expectClean("ConfirmBillPayment", call(bridge, GIFTCARD("ConfirmBillPayment"), a(), a()));
        expectClean("RePrintBillPayment", call(bridge, GIFTCARD("RePrintBillPayment"), a(), a()));
        expectBounded("VerificaBollettino",
                      call(bridge, GIFTCARD("VerificaBollettino"), a(), a(), a(), a()));
        expectClean("ConfermaBolletino", call(bridge, GIFTCARD("ConfermaBolletino"), a()));
        expectClean("VerificaPagamentoBollettino",
                    call(bridge, GIFTCARD("VerificaPagamentoBollettino"), a(), a(), a()));
        expectClean("PagamentoPa", call(bridge, GIFTCARD("PagamentoPa"), a(), a(), a(), a(), a(), i,
                                        a(), a(), a()));
        expectClean("ConfirmPagamentoPa",
                    call(bridge, GIFTCARD("ConfirmPagamentoPa"), a(), a(), a(), a(), a(), a()));
    }
}

// KELSID names natives of the LibPelvoria Java class, here looked up in libvantor-jni. Both
// bridges therefore export natives of that class, and these are driven with kGiftScript.
TEST_F(BridgeMemory, UtilityNativesOfLibPelvoriaWithShortEmptyAndNullArrays) {
    installRecording("librecording_vantor.so", "libvantor.so", kGiftScript);
    LoadedBridge bridge("libvantor-jni.so", testsupport::home());
    const jint i = 1;
    const jlong j = 42;
    for (const int n : kLengths) {
        SCOPED_TRACE("array length " + std::to_string(n));
        auto a = [&] { return arrayOf(n); };
        // The PagoPA, hybrid, PIN and second-generation gift-card natives of this class are all
        // expected to give 0 for every array length, null included.
        expectClean("PagamentoPa",
                    call(bridge, KELSID("PagamentoPa"), a(), a(), a(), a(), a(), i, a(), a(), a()));
        expectClean("ConfirmPagamentoPa",
                    call(bridge, KELSID("ConfirmPagamentoPa"), a(), a(), a(), a(), a(), a()));
        expectClean("VerificaStatoPa", call(bridge, KELSID("VerificaStatoPa"), a(), a(), a(), a()));
        expectClean("PagamentoPOSPA",
                    call(bridge, KELSID("PagamentoPOSPA"), i, a(), a(), a(), a(), a()));
        expectClean("PaymentHybridBPE",
                    call(bridge, KELSID("PaymentHybridBPE"), a(), j, j, i, a(), a(), a(), a()));
        expectClean("RichiestaPinAdvanced", call(bridge, KELSID("RichiestaPinAdvanced"), a(), j,
                                                 a(), j, a(), a(), a(), a()));
        for (const char* name : {KELSID("GiftCardActivationV2"), KELSID("GiftCardLoadingV2"),
                                 KELSID("GiftCardPaymentV2"), KELSID("GiftCardBlockV2")})
            expectClean(name, call(bridge, name, i, j, i, a(), a(), a(), a()));
        expectClean("GiftCardBalanceV2",
                    call(bridge, KELSID("GiftCardBalanceV2"), i, a(), a(), a(), a()));
        expectClean("GiftCardCancellationV2",
                    call(bridge, KELSID("GiftCardCancellationV2"), i, j, a(), a(), a(), a(), a()));
        expectBounded("GetStato", call(bridge, KELSID("GetStato"), a(), a()));
        expectBounded("GetNumErr", call(bridge, KELSID("GetNumErr"), a(), a()));
        expectBounded("GetMsgErr", call(bridge, KELSID("GetMsgErr"), a(), a()));
        // The outcome does not fit any of these arrays: -1, nothing written.
        EXPECT_EQ(call(bridge, KELSID("GetMsgEsito"), a(), a()), -1);
        EXPECT_FALSE(env->ExceptionCheck());
        expectBounded("GetDatiOperBP",
                      call(bridge, KELSID("GetDatiOperBP"), a(), j, a(), a(), a(), a(), a(), a(),
                           a(), a(), a(), a(), a(), a(), a(), a(), a(), a(), a()));
    }
}

}  // namespace

// A function of this program under the name of a libkelsid entry and of a wrapper of
// libkelsid-jni: the bridge's natives must still call the bridge's own wrapper.
extern "C" __attribute__((visibility("default"))) int Pagamento(int, int, long, int, char*) {
    // Reached only if a call of the bridge were resolved through the program's global symbols. The
    // -2 result would also show in the test's result check.
    ++interposedCalls;
    return -2;
}

namespace {

// The program itself exports Pagamento with default visibility. The bridge, opened with
// RTLD_LOCAL, must still reach its own wrapper and through it the recording library.
TEST_F(BridgeMemory, ABridgeCallsItsOwnWrapperWhateverTheProcessExports) {
    // The only script line is Pagamento.ret=5, so a result of 5 can only come from the recording
    // library's entry.
    installRecording("librecording_kelsid.so", "libkelsid.so", {"Pagamento.ret=5"});
    LoadedBridge bridge("libkelsid-jni.so", testsupport::home());
    // The ten-character array holds the ticket Pagamento's wrapper expects, so the call is not
    // refused with -1 before the entry.
    EXPECT_EQ(call(bridge, KELSID("Pagamento"), 1, 1, jlong{1}, 0, filledArray(env, 10, 'x')), 5);
    // Still 0, so the program's Pagamento above was never called.
    EXPECT_EQ(interposedCalls, 0);
    // The recording library appends "Pagamento(" and its arguments to stub_calls.txt for each call
    // of its entry, so the line proves the entry ran.
    EXPECT_NE(testsupport::readFile(testsupport::homeFile("stub_calls.txt")).find("Pagamento("),
              std::string::npos);
}

}  // namespace

namespace {

// The bridge's day logs in the working directory whose names end in suffix, one after the other.
std::string dayLogs(const char* suffix) {
    // Concatenates every matching file whole. directory_iterator gives no defined order, so
    // callers only search the result and never rely on positions.
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::home())) {
        const std::string name = entry.path().filename().string();
        // The name must be strictly longer than the suffix, so a file named only the suffix is
        // skipped. The compare checks that the name ends with it.
        if (name.size() > std::strlen(suffix) &&
            name.compare(name.size() - std::strlen(suffix), std::string::npos, suffix) == 0)
            text += testsupport::readFile(entry.path().string());
    }
    return text;
}

// A native's log line is cut to its log buffer (250 characters for PagamentoDTP): wherever the
// cut falls in a card number, the line shows at most its masked head, never one of the digits
// the mask hides (cut first, 7 to 12 leading digits would stay in clear, too few to be known as
// a card number).
TEST_F(BridgeMemory, ANativesLogLineCutInsideACardNumberShowsNoneOfItsHiddenDigits) {
    // Starts from an empty home so that no log line from an earlier test can satisfy the searches
    // below.
    testsupport::resetHome();
    installRecording("librecording_kelsid.so", "libkelsid.so", kKelsidScript);
    LoadedBridge bridge("libkelsid-jni.so", testsupport::home());
    const std::string card = "4539578763621486";
    // 32 characters. The native is expected to begin its log line with this label.
    const std::string label = "JNI_PAGAMENTO_DTP_FidelityCard: ";
    // A 250-character log buffer keeps 249 characters and its terminator.
    constexpr std::size_t kKept = 249;  // the log buffer less its terminator
    // From a cut just before the card to one just after it.
    for (std::size_t cut = 0; cut <= card.size(); ++cut) {
        // A frame for each call frees the call's four arrays before the next iteration.
        LocalFrame frame(env);
        // 249 − 32 − cut characters of padding place the card so that its first cut digits end the
        // kept text. For cut = 6: 211 'x', then "453957" as the last six of the 249.
        const std::string padding(kKept - label.size() - cut, 'x');
        EXPECT_EQ(
            call(bridge, KELSID("PagamentoDTP"), jlong{1250}, textArray(env, "T"),
                 textArray(env, padding + card), textArray(env, "D"), filledArray(env, 10, 'x')),
            0);
    }
    // "_EMV_libJNI.txt" selects the day log of libkelsid-jni.
    const std::string log = dayLogs("_EMV_libJNI.txt");
    // The line of cut = 6: label, 211 'x', then exactly the six digits a masked card number shows.
    EXPECT_NE(log.find(label + std::string(kKept - label.size() - 6, 'x') + "453957"),
              std::string::npos)
        << log;
    // No line shows seven or more leading digits in clear, whatever the cut.
    EXPECT_EQ(log.find("4539578"), std::string::npos) << log;
    testsupport::resetHome();
}

// The line of the day logs that begins with head after its time stamp and version, whole.
std::string logLine(const std::string& log, const std::string& head) {
    // The leading space matches the separator before head, so a head inside another line's text
    // only matches where a space precedes it.
    const std::size_t at = log.find(" " + head);
    // The returned text names the head missing, so the failing EXPECT_EQ shows which line was not
    // found.
    if (at == std::string::npos) return "(no line " + head + ")";
    const std::size_t end = log.find('\n', at);
    // Skips that space and stops before the newline. A last line without a newline is taken up to
    // the end.
    return log.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

// An output the client library fills to the last byte of the native's buffer, without a
// terminator: the native's log line shows the buffer's text and nothing past the buffer (the
// sanitizer builds watch the read).
TEST_F(BridgeMemory, AnOutputFilledToItsLastByteIsLoggedWithinItsBuffer) {
    // One case: the bridge to open, the recording library and the client library name it is copied
    // to, a single script line, the call, the expected result and the expected whole log line.
    struct Row {
        const char* bridge;
        const char* recording;
        const char* library;
        const char* script;
        std::function<jint(const LoadedBridge&)> call;
        jint result;
        std::string line;
    };
    // Each script fills one output to its last byte without a terminator, so any read past that
    // byte would show in the log line or be reported by the sanitizer builds.
    const std::vector<Row> rows = {
        {"libkelsid-jni.so", "librecording_kelsid.so", "libkelsid.so", "Pagamento.5.raw=*11:7",
         [&](const LoadedBridge& b) {
             // A twelve-character array against a scripted eleven '7'. The line expected below
             // holds exactly those eleven and nothing after them.
             return call(b, KELSID("Pagamento"), 1, 1, jlong{1}, 0, filledArray(env, 12, 'x'));
         },
         0, "JNI_PAGAMENTO_TICKET_SERVER: 77777777777"},
        {"libvantor-jni.so", "librecording_vantor.so", "libvantor.so", "GetNumErr.2.raw=*8:e",
         [&](const LoadedBridge& b) {
             // Eight 'e' against a four-place array: 1010. The log line still shows the eight
             // characters the library wrote, followed by a space.
             return call(b, RICARICHE("GetNumErr"), textArray(env, "0001"),
                         filledArray(env, 4, 'x'));
         },
         kTooLong, "JNI_GetNumErr_SERVER_VALUE: eeeeeeee "},
        {"libvantor-jni.so", "librecording_vantor.so", "libvantor.so",
         "GiftCardBalance.3.raw=*11:5",
         [&](const LoadedBridge& b) {
             // Eleven '5' into an eleven-place array: the result is 0, and the log line shows
             // exactly the eleven digits.
             return call(b, GIFTCARD("GiftCardBalance"), textArray(env, "E"), textArray(env, "C"),
                         filledArray(env, 11, 'x'));
         },
         0, "JNI_GiftCardBalance_SERVER_Ticket_VALUE: 55555555555 "},
    };
    // Each row starts from an empty home with its own one-line script. The next row therefore sees
    // neither the earlier row's day log nor its script.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        testsupport::resetHome();
        installRecording(row.recording, row.library, {row.script});
        // Opened for the row and closed at the end of the iteration, so the next row opens its
        // bridge again.
        LoadedBridge bridge(row.bridge, testsupport::home());
        // Frees the arrays created by the row's call before the next row runs.
        LocalFrame frame(env);
        EXPECT_EQ(row.call(bridge), row.result);
        EXPECT_FALSE(env->ExceptionCheck());
        // The head runs up to and including the first colon, for example
        // "JNI_GetNumErr_SERVER_VALUE:".
        const std::string head = row.line.substr(0, row.line.find(':') + 1);
        // "libJNI.txt" matches the day logs of both bridges.
        EXPECT_EQ(logLine(dayLogs("libJNI.txt"), head), row.line);
    }
    // Leaves an empty home for the tests that follow.
    testsupport::resetHome();
}

// One native whose outputs are checked before its entry is called: the outputs' lengths and a
// call of the native with the given output arrays (the inputs filled in).
struct CheckedNative {
    // Used in SCOPED_TRACE texts only.
    const char* name;
    // The length each output array needs, in the order the call takes its outputs. Its size is the
    // number of outputs.
    std::vector<jsize> needed;
    // Receives output arrays of exactly needed.size() entries and supplies every input itself.
    std::function<jint(const std::vector<jcharArray>& outputs)> call;
    // The native's result with arrays as long as needed (the script's outputs then fit, but for
    // a text copied into what its array holds).
    jint withNeeded = 0;
};

// The recording library's calls so far.
std::string recordedCalls() {
    // The whole of stub_calls.txt. The recording library appends one line for each entry call, so
    // comparing two reads shows whether an entry ran in between.
    return testsupport::readFile(testsupport::homeFile("stub_calls.txt"));
}

// Adds checks that drive each output of a native in turn, against the lengths it needs.
class CheckedOutputs : public BridgeMemory {
  protected:
    // For every output of every row: a Java array one character short (and a null array) ends
    // the native with -1, raises nothing, leaves every array as it was and calls no entry; with
    // every array as long as needed the entry is called once.
    void expectEachOutputChecked(const std::vector<CheckedNative>& rows) {
        for (const CheckedNative& row : rows) {
            for (std::size_t k = 0; k < row.needed.size(); ++k) {
                // Each output is tried one short and null, in turn. The other outputs keep their
                // needed lengths, so only output k can cause the refusal.
                for (const bool null : {false, true}) {
                    SCOPED_TRACE(std::string(row.name) + " output " + std::to_string(k) +
                                 (null ? " null" : " one short"));
                    // A frame for each case, so the arrays of every combination are freed before
                    // the next one.
                    LocalFrame frame(env);
                    std::vector<jcharArray> outputs;
                    for (std::size_t m = 0; m < row.needed.size(); ++m) {
                        // For needed {150, 250} and k = 1, the arrays are 150 and 249 long.
                        const jsize length = m == k ? row.needed[m] - 1 : row.needed[m];
                        outputs.push_back(m == k && null ? nullptr : filledArray(env, length, 'x'));
                    }
                    // Read before the call, so an entry call made by the native would show as a
                    // longer file.
                    const std::string before = recordedCalls();
                    // -1 is demanded even for a single missing character: the refusal happens
                    // before the entry is asked.
                    EXPECT_EQ(row.call(outputs), -1);
                    EXPECT_FALSE(env->ExceptionCheck());
                    env->ExceptionClear();
                    // An unchanged file means no entry was called.
                    EXPECT_EQ(recordedCalls(), before);
                    for (std::size_t m = 0; m < outputs.size(); ++m) {
                        // The null output has no content to check.
                        if (outputs[m] == nullptr) continue;
                        const jsize length = env->GetArrayLength(outputs[m]);
                        // Every array still holds only 'x', so the refused call wrote nothing, not
                        // even into outputs long enough.
                        EXPECT_EQ(shown(env, outputs[m]), std::string(length, 'x')) << m;
                    }
                }
            }
            // The same native once more with every array at its needed length. Its result must be
            // withNeeded and its entry must run.
            SCOPED_TRACE(std::string(row.name) + " arrays as long as needed");
            LocalFrame frame(env);
            std::vector<jcharArray> outputs;
            for (const jsize length : row.needed) outputs.push_back(filledArray(env, length, 'x'));
            const std::string before = recordedCalls();
            EXPECT_EQ(row.call(outputs), row.withNeeded);
            EXPECT_FALSE(env->ExceptionCheck());
            env->ExceptionClear();
            // The file must have grown, so the entry was called.
            EXPECT_EQ(recordedCalls().size() > before.size(), true);
        }
    }

    // The bill queries of libvantor-jni, whose copy-backs have fixed lengths. The script's
    // longest bill data (1023) does not fit the 250 of its copy: 1010, never cut.
    std::vector<CheckedNative> billQueries(const LoadedBridge& bridge) const {
        using Outs = std::vector<jcharArray>;
        // Each use creates a new one-character input, so no two parameters share a Java array.
        auto t = [this] { return textArray(env, "T"); };
        return {
            {"GetTransidOperation",
             {150, 250},
             [this, &bridge](const Outs& o) {
                 // The row's lambdas hold a reference to bridge, so the rows are used only while
                 // the bridge given here is open.
                 return call(bridge, GIFTCARD("GetTransidOperation"), o[0], o[1]);
             },
             kTooLong},
            {"BolletteGetMsgErr",
             {5, 150},
             [this, &bridge, t](const Outs& o) {
                 // kGiftScript's four 'e' and 99 'm' fit 5 and 150, so the call with needed
                 // lengths gives 0.
                 return call(bridge, GIFTCARD("BolletteGetMsgErr"), t(), o[0], o[1]);
             }},
            {"BolletteGetScontrino",
             {5000},
             [this, &bridge, t](const Outs& o) {
                 // The scripted 4999 'r' fit the 5000 places.
                 return call(bridge, GIFTCARD("BolletteGetScontrino"), t(), o[0]);
             }},
        };
    }

    // For every row, with arrays as long as needed and a client library that answers 1010 (an
    // answer it could not read whole): the native gives 1010 and no array changes, even where
    // the library wrote into a buffer before it gave up.
    void expectUntouchedAfterLibrary1010(const std::vector<CheckedNative>& rows) {
        // Each row is called once with every array at its needed length. The script makes the
        // entry return 1010.
        for (const CheckedNative& row : rows) {
            SCOPED_TRACE(row.name);
            LocalFrame frame(env);
            std::vector<jcharArray> outputs;
            for (const jsize length : row.needed) outputs.push_back(filledArray(env, length, 'x'));
            // The library's 1010 is passed on unchanged.
            EXPECT_EQ(row.call(outputs), kTooLong);
            EXPECT_FALSE(env->ExceptionCheck());
            env->ExceptionClear();
            for (std::size_t m = 0; m < outputs.size(); ++m)
                EXPECT_EQ(shown(env, outputs[m]), std::string(row.needed[m], 'x')) << m;
        }
    }
};

}  // namespace

// Each Kelsid ticket native needs a ten-character array for the scripted raw ticket "0123456789".
TEST_F(CheckedOutputs, KelsidTicketArraysShorterThanTheTicketCallNothing) {
    installRecording("librecording_kelsid.so", "libkelsid.so", kKelsidScript);
    LoadedBridge bridge("libkelsid-jni.so", testsupport::home());
    const jint i = 1;
    const jlong j = 1250;
    auto t = [&] { return textArray(env, "T"); };
    using Outs = std::vector<jcharArray>;
    // Every row here has one output of ten, with the default withNeeded of 0.
    auto row = [&](const char* name, std::function<jint(const Outs&)> f) {
        return CheckedNative{name, {10}, f};
    };
    // Nine characters or null must give -1 without an entry call. Ten characters call the entry
    // once.
    expectEachOutputChecked({
        row("Pagamento",
            [&](const Outs& o) { return call(bridge, KELSID("Pagamento"), i, i, j, i, o[0]); }),
        row("PagamentoPlus",
            [&](const Outs& o) {
                // The second array of PagamentoPlus is given as an input "T", so only the ticket
                // output is checked.
                return call(bridge, KELSID("PagamentoPlus"), i, i, j, i, o[0], t());
            }),
        row("PagamentoDTP",
            [&](const Outs& o) {
                return call(bridge, KELSID("PagamentoDTP"), j, t(), t(), t(), o[0]);
            }),
        row("PaymentBPE",
            [&](const Outs& o) { return call(bridge, KELSID("PaymentBPE"), j, t(), o[0]); }),
        row("ChiusuraBPE",
            [&](const Outs& o) { return call(bridge, KELSID("ChiusuraBPE"), o[0]); }),
        row("TotaliBPE", [&](const Outs& o) { return call(bridge, KELSID("TotaliBPE"), o[0]); }),
        row("BalanceBPE", [&](const Outs& o) { return call(bridge, KELSID("BalanceBPE"), o[0]); }),
        row("PagamentoADV",
            [&](const Outs& o) {
                return call(bridge, KELSID("PagamentoADV"), i, j, t(), t(), t(), o[0]);
            }),
        row("StornoADV",
            [&](const Outs& o) {
                return call(bridge, KELSID("StornoADV"), i, j, t(), t(), t(), t(), o[0]);
            }),
        row("PagamentoADVGetResult",
            [&](const Outs& o) {
                return call(bridge, KELSID("PagamentoADVGetResult"), i, j, t(), t(), t(), o[0]);
            }),
        row("VoidBPE",
            [&](const Outs& o) { return call(bridge, KELSID("VoidBPE"), j, t(), o[0]); }),
        row("PaymentCeliachia",
            [&](const Outs& o) {
                return call(bridge, KELSID("PaymentCeliachia"), j, t(), t(), t(), t(), o[0]);
            }),
    });
}

// The first-generation gift-card, voucher and bill natives of libvantor-jni, plus the fixed-length
// queries and the bill queries, all against kGiftScript.
TEST_F(CheckedOutputs, VantorOutputArraysShorterThanTheirCopyCallNothing) {
    installRecording("librecording_vantor.so", "libvantor.so", kGiftScript);
    LoadedBridge bridge("libvantor-jni.so", testsupport::home());
    const jlong j = 42;
    auto t = [&] { return textArray(env, "T"); };
    using Outs = std::vector<jcharArray>;
    // The first-generation gift cards, vouchers and bills copy their ticket back with N = 11.
    auto ticket = [&](const char* name, std::function<jint(const Outs&)> f) {
        // Needs eleven places although the scripted ticket is ten characters: the check follows
        // the native's copy length, not the text's.
        return CheckedNative{name, {11}, f};
    };
    // Mutable, so the bill queries can be appended to it.
    std::vector<CheckedNative> rows = {
        ticket("GiftCardActivation",
               [&](const Outs& o) {
                   return call(bridge, GIFTCARD("GiftCardActivation"), j, j, t(), t(), o[0]);
               }),
        ticket("GiftCardLoading",
               [&](const Outs& o) {
                   return call(bridge, GIFTCARD("GiftCardLoading"), j, j, t(), t(), o[0]);
               }),
        ticket("GiftCardPayment",
               [&](const Outs& o) {
                   return call(bridge, GIFTCARD("GiftCardPayment"), j, j, t(), t(), t(), o[0]);
               }),
        ticket("GiftCardBalance",
               [&](const Outs& o) {
                   return call(bridge, GIFTCARD("GiftCardBalance"), t(), t(), o[0]);
               }),
        ticket("GiftCardCancellation",
               [&](const Outs& o) {
                   return call(bridge, GIFTCARD("GiftCardCancellation"), j, t(), t(), t(), o[0]);
               }),
        ticket("CheckAvailablityBP",
               [&](const Outs& o) {
                   return call(bridge, GIFTCARD("CheckAvailablityBP"), j, t(), t(), o[0]);
               }),
        ticket("OpenTicketBC",
               [&](const Outs& o) {
                   return call(bridge, GIFTCARD("OpenTicketBC"), j, t(), t(), o[0]);
               }),
        ticket("CloseTicketBC",
               [&](const Outs& o) {
                   return call(bridge, GIFTCARD("CloseTicketBC"), j, t(), t(), o[0]);
               }),
        ticket("ValidationBuonoChiaroBC",
               [&](const Outs& o) {
                   return call(bridge, GIFTCARD("ValidationBuonoChiaroBC"), j, t(), t(), t(), o[0]);
               }),
        ticket("VoidBuonoChiaroBC",
               [&](const Outs& o) {
                   return call(bridge, GIFTCARD("VoidBuonoChiaroBC"), j, t(), t(), t(), t(), o[0]);
               }),
        ticket("RiallineamentoBC",
               [&](const Outs& o) { return call(bridge, GIFTCARD("RiallineamentoBC"), o[0]); }),
        ticket("DematerializzazioneBP",
               [&](const Outs& o) {
                   return call(bridge, GIFTCARD("DematerializzazioneBP"), t(), o[0]);
               }),
        ticket("ReverseTransactionDBP",
               [&](const Outs& o) {
                   return call(bridge, GIFTCARD("ReverseTransactionDBP"), t(), o[0]);
               }),
        ticket("CommitTransactionDBP",
               [&](const Outs& o) {
                   return call(bridge, GIFTCARD("CommitTransactionDBP"), t(), o[0]);
               }),
        ticket("RiallineamentoDBP",
               [&](const Outs& o) { return call(bridge, GIFTCARD("RiallineamentoDBP"), o[0]); }),
        ticket("VerificaUtenzaBarCode",
               [&](const Outs& o) {
                   // Six inputs before the ticket output.
                   return call(bridge, GIFTCARD("VerificaUtenzaBarCode"), t(), t(), t(), t(), t(),
                               t(), o[0]);
               }),
        ticket("RichiestaBillPayment",
               [&](const Outs& o) {
                   return call(bridge, GIFTCARD("RichiestaBillPayment"), t(), o[0]);
               }),
        ticket("VerificaBollettino",
               [&](const Outs& o) {
                   return call(bridge, GIFTCARD("VerificaBollettino"), t(), t(), t(), o[0]);
               }),
        // The queries whose copy-back has a fixed length (the bill queries follow). The
        // script's longest error code (7) does not fit the 4 of its copy: 1010, never cut.
        {"GetNumErr",
         {4},
         [&](const Outs& o) { return call(bridge, GIFTCARD("GetNumErr"), t(), o[0]); },
         kTooLong},
        {"GetMsgErr",
         {101},
         [&](const Outs& o) { return call(bridge, GIFTCARD("GetMsgErr"), t(), o[0]); }},
        {"LibPelvoria GetNumErr",
         {4},
         [&](const Outs& o) { return call(bridge, KELSID("GetNumErr"), t(), o[0]); },
         kTooLong},
        {"LibPelvoria GetMsgErr",
         {101},
         [&](const Outs& o) { return call(bridge, KELSID("GetMsgErr"), t(), o[0]); }},
    };
    // The bill rows are moved in, to be driven by the same check as the rows above.
    for (CheckedNative& bill : billQueries(bridge)) rows.push_back(std::move(bill));
    // Every row is driven here while bridge, whose reference the lambdas hold, is still open.
    expectEachOutputChecked(rows);
}

// The library answers 1010 to each query. Each bridge must then give 1010 and leave the output
// arrays untouched; the Pagamento and RichiestaPIN tickets are the exception.
TEST_F(CheckedOutputs, ALibraryResultOf1010LeavesTheArraysOfBothBridgesAsTheyWere) {
    using Outs = std::vector<jcharArray>;
    // Each use creates a new input "0001".
    auto t = [&] { return textArray(env, "0001"); };
    {
        // GetScontrinoDatiAgg.3=RECEIPT makes the library write its third parameter before
        // returning 1010, so the bridge's arrays must stay untouched even after that write.
        installRecording(
            "librecording_kelsid.so", "libkelsid.so",
            {"GetScontrino.ret=1010", "GetScontrinoDatiAgg.ret=1010",
             "GetScontrinoDatiAgg.3=RECEIPT", "GetStato.ret=1010", "GetMsgErrore.ret=1010",
             "GetNumErrore.ret=1010", "GetStatoChiBPE.ret=1010", "GetScontrinoChiBPE.ret=1010",
             "Pagamento.ret=1010", "Pagamento.5.raw=0123456789"});
        // Opened inside the block, so it is closed at the block's end, before libvantor-jni is
        // opened with the other script.
        LoadedBridge bridge("libkelsid-jni.so", testsupport::home());
        const jint i = 1;
        expectUntouchedAfterLibrary1010({
            {"GetScontrino",
             {20},
             [&](const Outs& o) { return call(bridge, KELSID("GetScontrino"), i, t(), o[0]); }},
            {"GetScontrinoDatiAgg",
             {20, 20},
             [&](const Outs& o) {
                 // Two outputs of 20, both expected to stay all 'x'.
                 return call(bridge, KELSID("GetScontrinoDatiAgg"), i, t(), o[0], o[1]);
             }},
            {"GetStato",
             {8},
             [&](const Outs& o) { return call(bridge, KELSID("GetStato"), i, t(), o[0]); }},
            {"GetMsgErrore",
             {8},
             [&](const Outs& o) { return call(bridge, KELSID("GetMsgErrore"), i, t(), o[0]); }},
            {"GetNumErrore",
             {8},
             [&](const Outs& o) { return call(bridge, KELSID("GetNumErrore"), i, t(), o[0]); }},
            {"GetStatoChiBPE",
             {4},
             [&](const Outs& o) { return call(bridge, KELSID("GetStatoChiBPE"), t(), t(), o[0]); }},
            {"GetScontrinoChiBPE",
             {20},
             [&](const Outs& o) {
                 // jlong{0} makes the deduced parameter a jlong.
                 return call(bridge, KELSID("GetScontrinoChiBPE"), jlong{0}, t(), o[0]);
             }},
        });
        // The ticket drawn before the request left is the till's handle on the payment whose
        // outcome it must now ask for: it still arrives.
        const jcharArray ticket = filledArray(env, 12, 'x');
        // The ticket is asked for with 1010 as the library's result.
        EXPECT_EQ(call(bridge, KELSID("Pagamento"), i, i, jlong{1250}, i, ticket), kTooLong);
        // Unlike the queries, the ten-character ticket arrives, and U+0000 fills the two extra
        // places of the twelve-long array.
        EXPECT_EQ(shown(env, ticket), "0123456789\\0\\0");
    }

    // Replaces the Kelsid script. GetDatiOper.4=IDPIN is written into a buffer before the 1010, so
    // a copy from that buffer would show in the arrays.
    installRecording(
        "librecording_vantor.so", "libvantor.so",
        {"GetStato.ret=1010", "GetStatoRicarica.ret=1010", "GetIdOperazione.ret=1010",
         "GetNumErr.ret=1010", "GetMsgErr.ret=1010", "GetDatiOper.ret=1010", "GetDatiOper.4=IDPIN",
         "GetDatiOperBP.ret=1010", "GetTransidOperation.ret=1010", "BolletteGetMsgErr.ret=1010",
         "BolletteGetScontrino.ret=1010", "RichiestaPIN.ret=1010",
         "RichiestaPIN.5.raw=0123456789"});
    // Opened after the Kelsid bridge's block has closed it.
    LoadedBridge bridge("libvantor-jni.so", testsupport::home());
    const jlong j = 42;
    // Builds the call of a native that takes an input, a long, an input and sixteen outputs. The
    // native is chosen by name.
    auto sixteen = [&](const char* name) {
        // name and t are copied into the returned lambda, since it outlives this call of sixteen.
        // bridge is held by reference.
        return [&bridge, this, name, t](const Outs& o) {
            // j is used without a capture, which the language allows for a const integer with a
            // constant initializer read by value.
            return call(bridge, name, t(), j, t(), o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7],
                        o[8], o[9], o[10], o[11], o[12], o[13], o[14], o[15]);
        };
    };
    // The sixteen fixed lengths GetDatiOper of the Ricariche class needs, the same list as in
    // RicaricheOutputArraysShorterThanTheirCopyCallNothing.
    const std::vector<jsize> datiOper = {30,   30, 9,  12, 11, 6,  20, 41,
                                         2001, 50, 50, 50, 50, 50, 15, 101};
    // All these rows must give 1010 and keep every array as it was.
    std::vector<CheckedNative> rows = {
        {"GetStato",
         {5},
         [&](const Outs& o) { return call(bridge, RICARICHE("GetStato"), t(), o[0]); }},
        {"GetStatoRicarica",
         {5},
         [&](const Outs& o) { return call(bridge, RICARICHE("GetStatoRicarica"), t(), o[0]); }},
        {"GetIdOperazione",
         {20},
         [&](const Outs& o) { return call(bridge, RICARICHE("GetIdOperazione"), t(), t(), o[0]); }},
        {"GetNumErr",
         {4},
         [&](const Outs& o) { return call(bridge, RICARICHE("GetNumErr"), t(), o[0]); }},
        {"GetMsgErr",
         {101},
         [&](const Outs& o) { return call(bridge, RICARICHE("GetMsgErr"), t(), o[0]); }},
        {"Ricariche GetDatiOper", datiOper, sixteen(RICARICHE("GetDatiOper"))},
        {"GiftCard GetDatiOper", std::vector<jsize>(16, 12), sixteen(GIFTCARD("GetDatiOper"))},
        {"LibPelvoria GetDatiOperBP", std::vector<jsize>(16, 12), sixteen(KELSID("GetDatiOperBP"))},
    };
    // The bill queries are run again under this script, where each answers 1010.
    for (CheckedNative& bill : billQueries(bridge)) rows.push_back(std::move(bill));
    expectUntouchedAfterLibrary1010(rows);
    // Twelve places for a ten-character ticket.
    const jcharArray ticket = filledArray(env, 12, 'x');
    EXPECT_EQ(call(bridge, RICARICHE("RichiestaPIN"), t(), j, t(), j, ticket), kTooLong);
    // As for Pagamento, the ten characters arrive followed by two U+0000.
    EXPECT_EQ(shown(env, ticket), "0123456789\\0\\0");
}

// The Ricariche outputs against kVantorScript: one short or null gives -1 before the entry, and
// every array at its needed length calls it once.
TEST_F(CheckedOutputs, RicaricheOutputArraysShorterThanTheirCopyCallNothing) {
    installRecording("librecording_vantor.so", "libvantor.so", kVantorScript);
    LoadedBridge bridge("libvantor-jni.so", testsupport::home());
    const jlong j = 42;
    auto t = [&] { return textArray(env, "T"); };
    using Outs = std::vector<jcharArray>;
    // GetNumErr's seven scripted characters exceed its four, and GetDatiOper's riga1 of 4000
    // exceeds 2001. Both therefore expect 1010 with the needed lengths.
    expectEachOutputChecked({
        // The PIN sale copies back its measured ticket: ten characters.
        {"RichiestaPIN",
         {10},
         [&](const Outs& o) {
             // Ten places, the length of the scripted raw ticket.
             return call(bridge, RICARICHE("RichiestaPIN"), t(), j, t(), j, o[0]);
         }},
        {"GetNumErr",
         {4},
         [&](const Outs& o) { return call(bridge, RICARICHE("GetNumErr"), t(), o[0]); },
         kTooLong},
        {"GetMsgErr",
         {101},
         [&](const Outs& o) { return call(bridge, RICARICHE("GetMsgErr"), t(), o[0]); }},
        // riga1 is copied into what its array holds: the script's 4000 characters do not fit
        // 2001, which the caller reads as an output too short (1010), never as a cut text.
        {"GetDatiOper",
         {30, 30, 9, 12, 11, 6, 20, 41, 2001, 50, 50, 50, 50, 50, 15, 101},
         [&](const Outs& o) {
             // o[8] is riga1, 2001 places against the script's 4000 'i'.
             return call(bridge, RICARICHE("GetDatiOper"), t(), j, t(), o[0], o[1], o[2], o[3],
                         o[4], o[5], o[6], o[7], o[8], o[9], o[10], o[11], o[12], o[13], o[14],
                         o[15]);
         },
         1010},
    });
}

namespace {

// One output of libvantor-jni that takes the answer fitting its array (N = the array's length or
// the text's): the native called with an array in that place (its other outputs wide), the
// shortest array that takes the scripted answer and what that array holds after the call.
struct FittingOutput {
    // Used in SCOPED_TRACE texts only.
    const char* name;
    // Takes the output under test. The row supplies the native's other arguments.
    std::function<jint(jcharArray)> call;
    // The shortest array the scripted answer fits. For "105" that is 3.
    jsize fits;
    // The array's content after a call with fits places, in shown's notation.
    std::string copied;
    // The result for an array one short: 1010, as the libraries report an output too short
    // (GetMsgEsito keeps its own -1).
    jint oneShort = kTooLong;
};

// Answers of the varying-length outputs, each a few characters, riga1 of GetDatiOperBP long.
const std::vector<std::string> kFittingScript = {
    "GetIdOperazione.3=0000004711", "GetStato.2=105",        "GetStatoRicarica.2=103",
    "GetDatiOper.12=RIGA1",         "GetDatiOper.13=R2",     "GetDatiOper.19=ERR",
    "GetDatiOperBP.12=*3000:z",     "GetDatiOperBP.13=R2BP", "GetDatiOperBP.19=ERRBP",
    "GetMsgEsito.2=ESITO"};

// Tests outputs whose copy takes the answer's own length rather than a fixed one.
class FittingOutputs : public CheckedOutputs {
  protected:
    // For every row: an array just long enough gets the answer; one a character short is still
    // asked for, gets 1010 (or the row's result) and keeps its content, never a cut text; a null
    // array is refused with -1 before anything is asked. No row raises a Java exception.
    void expectEachFitting(const std::vector<FittingOutput>& rows) {
        for (const FittingOutput& row : rows) {
            // Exactly fits, one short, and -1 for a null array. For GetStato's "105" these are 3,
            // 2 and null.
            for (const jsize length : {row.fits, row.fits - 1, jsize{-1}}) {
                SCOPED_TRACE(std::string(row.name) + " into an array of " + std::to_string(length));
                LocalFrame frame(env);
                // A null reference for -1, otherwise an array of 'x'.
                const jcharArray array = length < 0 ? nullptr : filledArray(env, length, 'x');
                // Read before the call, so the comparison below shows whether the entry was asked.
                const std::string before = recordedCalls();
                const jint result = row.call(array);
                EXPECT_FALSE(env->ExceptionCheck());
                env->ExceptionClear();
                // A null array is refused with -1 before the entry is called, so the file is
                // unchanged.
                if (length < 0) {
                    EXPECT_EQ(result, -1);
                    EXPECT_EQ(recordedCalls(), before);
                    continue;
                }
                // Even one short, the native still asks the entry, since the answer's length is
                // known only after the entry writes it.
                EXPECT_GT(recordedCalls().size(), before.size());
                // 0 when the answer fits, otherwise the row's oneShort: 1010 for every row except
                // GetMsgEsito's -1.
                EXPECT_EQ(result, length == row.fits ? 0 : row.oneShort);
                // One short keeps every 'x', so no cut part of the answer is copied back.
                EXPECT_EQ(shown(env, array),
                          length == row.fits ? row.copied : std::string(length, 'x'));
            }
        }
    }
};

// The three outputs GetDatiOper and GetDatiOperBP copy back, by their place among the sixteen.
constexpr std::size_t kRiga1 = 8;
// riga2, the tenth of the sixteen outputs.
constexpr std::size_t kRiga2 = 9;
// msg_errore, the last of the sixteen.
constexpr std::size_t kMsgErrore = 15;
// Wider than every scripted answer; the longest is GetDatiOperBP riga1 at 3000 'z'.
constexpr jsize kWide = 4000;

}  // namespace

// Each varying-length output takes an answer that fits exactly, and gives 1010 (GetMsgEsito -1)
// when one place short.
TEST_F(FittingOutputs, VaryingLengthOutputsTakeWhatFitsAndReportALongerAnswerAs1010) {
    installRecording("librecording_vantor.so", "libvantor.so", kFittingScript);
    LoadedBridge bridge("libvantor-jni.so", testsupport::home());
    const jlong j = 42;
    // A new input "0001" for each use.
    auto t = [&] { return textArray(env, "0001"); };
    // Builds the call of a native with one input and one output. name is copied, bridge held by
    // reference.
    auto query = [&](const char* name) {
        return [&bridge, this, name, t](jcharArray out) { return call(bridge, name, t(), out); };
    };
    // GetDatiOper or GetDatiOperBP with the array in place k and wide arrays elsewhere.
    auto data = [&](const char* name, std::size_t k) {
        // Only the three copied-back places get arrays. The other thirteen stay null, and the rows
        // expect the native to accept that.
        return [&bridge, this, name, k, t](jcharArray out) {
            std::vector<jcharArray> o(16, nullptr);
            for (const std::size_t m : {kRiga1, kRiga2, kMsgErrore})
                o[m] = m == k ? out : filledArray(env, kWide, 'x');
            return call(bridge, name, t(), j, t(), o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7],
                        o[8], o[9], o[10], o[11], o[12], o[13], o[14], o[15]);
        };
    };
    // The answers come from kFittingScript. The lengths are the scripted answers' own:
    // "0000004711" is 10, "RIGA1" is 5, and riga1 of GetDatiOperBP is 3000.
    expectEachFitting({
        {"GetIdOperazione",
         [&](jcharArray out) {
             // Only the third argument is the output under test. The second is an input
             // "0123456789".
             return call(bridge, RICARICHE("GetIdOperazione"), t(), textArray(env, "0123456789"),
                         out);
         },
         10, "0000004711"},
        {"Ricariche GetStato", query(RICARICHE("GetStato")), 3, "105"},
        {"Ricariche GetStatoRicarica", query(RICARICHE("GetStatoRicarica")), 3, "103"},
        {"GiftCard GetStato", query(GIFTCARD("GetStato")), 3, "105"},
        {"GiftCard GetStatoRicarica", query(GIFTCARD("GetStatoRicarica")), 3, "103"},
        {"LibPelvoria GetStato", query(KELSID("GetStato")), 3, "105"},
        {"GetDatiOper riga1", data(GIFTCARD("GetDatiOper"), kRiga1), 5, "RIGA1"},
        {"GetDatiOper riga2", data(GIFTCARD("GetDatiOper"), kRiga2), 2, "R2"},
        {"GetDatiOper msg_errore", data(GIFTCARD("GetDatiOper"), kMsgErrore), 3, "ERR"},
        {"GetDatiOperBP riga1", data(GIFTCARD("GetDatiOperBP"), kRiga1), 3000,
         std::string(3000, 'z')},
        {"LibPelvoria GetDatiOperBP riga2", data(KELSID("GetDatiOperBP"), kRiga2), 4, "R2BP"},
        {"LibPelvoria GetDatiOperBP msg_errore", data(KELSID("GetDatiOperBP"), kMsgErrore), 5,
         "ERRBP"},
        {"GetMsgEsito", query(KELSID("GetMsgEsito")), 5, "ESITO", -1},
    });
}

// An array longer than the answer takes the answer and U+0000 in every place after it.
TEST_F(FittingOutputs, AnArrayLongerThanTheAnswerGetsItThenU0000UpToItsLength) {
    installRecording("librecording_vantor.so", "libvantor.so", kFittingScript);
    LoadedBridge bridge("libvantor-jni.so", testsupport::home());
    // 12 and 14 against the ten-character answer "0000004711".
    for (const jsize length : {12, 14}) {
        SCOPED_TRACE(length);
        // Created without a nested frame, so the references stay in the fixture's frame until
        // TearDown.
        const jcharArray id = filledArray(env, length, 'x');
        EXPECT_EQ(call(bridge, RICARICHE("GetIdOperazione"), textArray(env, "0001"),
                       textArray(env, "0123456789"), id),
                  0);
        std::string zeros;
        // length − 10 pairs of "\0": two for 12, four for 14.
        for (jsize k = 10; k < length; ++k) zeros += "\\0";
        EXPECT_EQ(shown(env, id), "0000004711" + zeros);
    }
}

// The copies of fixed length (N of the native) take a text up to N characters; a longer one is
// 1010 with its array as it was, where it used to be cut at N.
TEST_F(CheckedOutputs, FixedLengthCopiesNeverHandOnACutText) {
    // "1234" fills GetNumErr's four places exactly, and the 250 'd' fill GetTransidOperation's
    // 250-place copy for its second output.
    installRecording(
        "librecording_vantor.so", "libvantor.so",
        {"GetNumErr.2=1234", "GetTransidOperation.1=TC", "GetTransidOperation.2=*250:d"});
    LoadedBridge bridge("libvantor-jni.so", testsupport::home());
    // The same query in its three classes, all exported by libvantor-jni.
    const std::vector<const char*> errorCodes = {RICARICHE("GetNumErr"), GIFTCARD("GetNumErr"),
                                                 KELSID("GetNumErr")};
    for (const char* name : errorCodes) {
        SCOPED_TRACE(name);
        const jcharArray code = filledArray(env, 6, 'x');
        // A six-place array for a four-character copy.
        EXPECT_EQ(call(bridge, name, textArray(env, "0001"), code), 0);
        // Only the four copied places change; unlike the varying-length copies, the two places
        // after them keep their 'x'.
        EXPECT_EQ(shown(env, code), "1234xx");
    }
    jcharArray transCode = filledArray(env, 150, 'x');
    // 251 places, one more than the copy takes.
    jcharArray bill = filledArray(env, 251, 'x');
    EXPECT_EQ(call(bridge, GIFTCARD("GetTransidOperation"), transCode, bill), 0);
    // 250 'd' are copied and the last place keeps its 'x'.
    EXPECT_EQ(shown(env, bill), std::string(250, 'd') + "x");

    // Only the script changes. The next entry call reads it again through a new Recorder, and the
    // open bridge is not reloaded.
    installRecording(
        "librecording_vantor.so", "libvantor.so",
        {"GetNumErr.2=12345", "GetTransidOperation.1=TC", "GetTransidOperation.2=*251:d"});
    for (const char* name : errorCodes) {
        SCOPED_TRACE(name);
        const jcharArray code = filledArray(env, 6, 'x');
        // "12345" is five characters against four, so the result is 1010 rather than a copy of
        // "1234".
        EXPECT_EQ(call(bridge, name, textArray(env, "0001"), code), kTooLong);
        // All six places keep their 'x'; nothing of the answer is copied, not even the first four
        // characters.
        EXPECT_EQ(shown(env, code), "xxxxxx");
    }
    // New arrays, so the earlier call's 'd' do not mask a write.
    transCode = filledArray(env, 150, 'x');
    bill = filledArray(env, 251, 'x');
    // 251 'd' against the copy's 250 give 1010.
    EXPECT_EQ(call(bridge, GIFTCARD("GetTransidOperation"), transCode, bill), kTooLong);
    // The 251-place array, wide enough for the text, still keeps every 'x', because the limit is
    // the copy's length, not the array's.
    EXPECT_EQ(shown(env, bill), std::string(251, 'x'));
    // Checks that none of the calls since the last check left a Java exception pending.
    EXPECT_FALSE(env->ExceptionCheck());
}
