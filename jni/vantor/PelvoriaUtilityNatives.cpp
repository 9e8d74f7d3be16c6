// The utility-service natives of the Java class LibPelvoria served by libvantor-jni: PagoPA
// notices, the hybrid voucher payment, the advanced PIN request, second-generation gift cards,
// and the state, error, outcome and voucher-data queries of vantor.
#include <jni.h>

#include <string>
#include <vector>

#include "jni/common/JavaText.h"
#include "jni/vantor/VantorBridge.h"
#include "jni/vantor/VantorNatives.h"
#include "wire/FieldLimits.h"

using bridge::NativeCall;
using vantornatives::Buffer;
using vantornatives::run;
using vantornatives::started;
using vantornatives::Texts;

// Pastes name onto the JNI symbol prefix for class torvinek.pelvoria.nativeInterface.LibPelvoria,
// so each function below binds by name to the Java native method of that name. Its parameter list
// follows on the next line, and the jclass argument makes each one a static native. Renaming a
// native, or the class on either side, breaks the lookup when Java calls it.
#define PELVORIA_NATIVE(name) \
    extern "C" JNIEXPORT jint JNICALL Java_torvinek_pelvoria_nativeInterface_LibPelvoria_##name

namespace {
// Passed to run where the other natives pass 250, because GetMsgEsito formats the whole outcome
// text returned by vantor into a single log line.
constexpr std::size_t kOutcomeLog = 51000;
}  // namespace

PELVORIA_NATIVE(PagamentoPa)
(JNIEnv* env, jclass, jcharArray inputType, jcharArray xcodeValue, jcharArray codiceAvviso,
 jcharArray codiceEnte, jcharArray targa, jint amount, jcharArray rfu1, jcharArray rfu2,
 jcharArray ticket) {
    // Delegates whole to vantornatives::pagamentoPa, which lines up the seven inputs, the amount
    // and the ticket in the order the libvantor entry expects.
    return vantornatives::pagamentoPa(env, inputType, xcodeValue, codiceAvviso, codiceEnte, targa,
                                      amount, rfu1, rfu2, ticket);
}

PELVORIA_NATIVE(ConfirmPagamentoPa)
(JNIEnv* env, jclass, jcharArray idTransaction, jcharArray paymentSource, jcharArray paymentReceipt,
 jcharArray rfu1, jcharArray rfu2, jcharArray ticket) {
    // The body lives in vantornatives like PagamentoPa's, and the ticket goes in last, after the
    // five inputs.
    return vantornatives::confirmPagamentoPa(env, idTransaction, paymentSource, paymentReceipt,
                                             rfu1, rfu2, ticket);
}

PELVORIA_NATIVE(VerificaStatoPa)
(JNIEnv* env, jclass, jcharArray idTransaction, jcharArray rfu1, jcharArray rfu2,
 jcharArray ticket) {
    // The three listed arrays reach the lambda as t[0] to t[2] in list order, and the ticket
    // passed by address lands after them as t[3]. Adding an input to the list shifts the ticket's
    // index.
    return started(env, "JNI_VerificaStatoPa",
                   {{idTransaction, "IdTransaction"}, {rfu1, "RFU1"}, {rfu2, "RFU2"}}, &ticket,
                   [&](Texts& t) {
                       return VerificaStatoPa(t[0].data(), t[1].data(), t[2].data(), t[3].data());
                   });
}

PELVORIA_NATIVE(PagamentoPOSPA)
(JNIEnv* env, jclass, jint amount, jcharArray paymentId, jcharArray transactionId, jcharArray rfu1,
 jcharArray rfu2, jcharArray ticket) {
    // amount goes to the entry as it is, ahead of the texts, and the ticket follows the four
    // listed inputs as t[4].
    return started(env, "JNI_PagamentoPOSPA",
                   {{paymentId, "PaymentId"},
                    {transactionId, "TransactionId"},
                    {rfu1, "RFU1"},
                    {rfu2, "RFU2"}},
                   &ticket, [&](Texts& t) {
                       return PagamentoPOSPA(amount, t[0].data(), t[1].data(), t[2].data(),
                                             t[3].data(), t[4].data());
                   });
}

PELVORIA_NATIVE(PaymentHybridBPE)
(JNIEnv* env, jclass, jcharArray termId, jlong paid, jlong second, jint kind,
 jcharArray transactionId, jcharArray rfu1, jcharArray rfu2, jcharArray ticket) {
    // Both jlong amounts and the jint kind pass straight through, between TermId at t[0] and the
    // remaining texts, and the ticket is t[4].
    return started(
        env, "JNI_PaymentHybridBPE",
        {{termId, "TermId"}, {transactionId, "TransactionId"}, {rfu1, "RFU1"}, {rfu2, "RFU2"}},
        &ticket, [&](Texts& t) {
            return PaymentHybridBPE(t[0].data(), paid, second, kind, t[1].data(), t[2].data(),
                                    t[3].data(), t[4].data());
        });
}

PELVORIA_NATIVE(RichiestaPinAdvanced)
(JNIEnv* env, jclass, jcharArray codiceCassa, jlong numScontrino, jcharArray codiceRicarica,
 jlong importo, jcharArray codiceFiscale, jcharArray rfu1, jcharArray rfu2, jcharArray eighth) {
    // No ticket pointer is passed here. The eighth array is listed as an ordinary input with no
    // label, so it arrives as t[5] after RFU2 rather than in a ticket slot.
    return started(env, "JNI_RichiestaPinAdvanced",
                   {{codiceCassa, "CodiceCassa"},
                    {codiceRicarica, "CodiceRicarica"},
                    {codiceFiscale, "CodiceFiscale"},
                    {rfu1, "RFU1"},
                    {rfu2, "RFU2"},
                    {eighth, nullptr}},
                   nullptr, [&](Texts& t) {
                       // The casts turn the jlong receipt number and amount into unsigned long. A
                       // negative jlong wraps modulo 2 to the width of unsigned long, so -1
                       // becomes its largest value.
                       return RichiestaPinAdvanced(
                           t[0].data(), static_cast<unsigned long>(numScontrino), t[1].data(),
                           static_cast<unsigned long>(importo), t[2].data(), t[3].data(),
                           t[4].data(), t[5].data());
                   });
}

namespace {

using GiftV2Entry = int (*)(int, unsigned long, int, const char*, const char*, const char*,
                            const char*);

// Activation, loading, payment and block of second-generation gift cards share their
// parameters and log lines.
jint giftCardV2(JNIEnv* env, const char* tag, jint service, jlong importo, jint modeCheck,
                jcharArray codiceEan, jcharArray cardInfo, jcharArray rfu1, jcharArray rfu2,
                GiftV2Entry entry) {
    // EAN, card info and the two RFU fields become t[0] to t[3], and service, amount and check
    // mode go ahead of them unchanged. importo converts implicitly from jlong to the entry's
    // unsigned long, with the same wrap for negatives.
    return started(
        env, tag,
        {{codiceEan, "CodiceEan"}, {cardInfo, "CardInfo"}, {rfu1, "RFU1"}, {rfu2, "RFU2"}}, nullptr,
        [&](Texts& t) {
            return entry(service, importo, modeCheck, t[0].data(), t[1].data(), t[2].data(),
                         t[3].data());
        });
}

}  // namespace

PELVORIA_NATIVE(GiftCardActivationV2)
(JNIEnv* env, jclass, jint service, jlong importo, jint modeCheck, jcharArray codiceEan,
 jcharArray cardInfo, jcharArray rfu1, jcharArray rfu2) {
    // The four V2 natives differ only in log tag and libvantor entry. A further entry can share
    // giftCardV2 only if it has exactly GiftV2Entry's parameter list.
    return giftCardV2(env, "JNI_GiftCardActivationV2", service, importo, modeCheck, codiceEan,
                      cardInfo, rfu1, rfu2, GiftCardActivationV2);
}

PELVORIA_NATIVE(GiftCardLoadingV2)
(JNIEnv* env, jclass, jint service, jlong importo, jint modeCheck, jcharArray codiceEan,
 jcharArray cardInfo, jcharArray rfu1, jcharArray rfu2) {
    return giftCardV2(env, "JNI_GiftCardLoadingV2", service, importo, modeCheck, codiceEan,
                      cardInfo, rfu1, rfu2, GiftCardLoadingV2);
}

PELVORIA_NATIVE(GiftCardPaymentV2)
(JNIEnv* env, jclass, jint service, jlong importo, jint modeCheck, jcharArray codiceEan,
 jcharArray cardInfo, jcharArray rfu1, jcharArray rfu2) {
    return giftCardV2(env, "JNI_GiftCardPaymentV2", service, importo, modeCheck, codiceEan,
                      cardInfo, rfu1, rfu2, GiftCardPaymentV2);
}

PELVORIA_NATIVE(GiftCardBlockV2)
(JNIEnv* env, jclass, jint service, jlong importo, jint modeCheck, jcharArray codiceEan,
 jcharArray cardInfo, jcharArray rfu1, jcharArray rfu2) {
    return giftCardV2(env, "JNI_GiftCardBlockV2", service, importo, modeCheck, codiceEan, cardInfo,
                      rfu1, rfu2, GiftCardBlockV2);
}

PELVORIA_NATIVE(GiftCardBalanceV2)
(JNIEnv* env, jclass, jint service, jcharArray codiceEan, jcharArray cardInfo, jcharArray rfu1,
 jcharArray rfu2) {
    // Balance has no amount or check mode, so it can't use giftCardV2 and calls started itself
    // with the same four inputs.
    return started(
        env, "JNI_GiftCardBalanceV2",
        {{codiceEan, "CodiceEan"}, {cardInfo, "CardInfo"}, {rfu1, "RFU1"}, {rfu2, "RFU2"}}, nullptr,
        [&](Texts& t) {
            return GiftCardBalanceV2(service, t[0].data(), t[1].data(), t[2].data(), t[3].data());
        });
}

PELVORIA_NATIVE(GiftCardCancellationV2)
(JNIEnv* env, jclass, jint service, jlong importo, jcharArray codiceEan, jcharArray cardInfo,
 jcharArray txIdRef, jcharArray rfu1, jcharArray rfu2) {
    // Cancellation takes no check mode but adds TxIdRef, listed third so that it reaches the entry
    // as t[2] between CardInfo and RFU1.
    return started(env, "JNI_GiftCardCancellationV2",
                   {{codiceEan, "CodiceEan"},
                    {cardInfo, "CardInfo"},
                    {txIdRef, "TxIdRef"},
                    {rfu1, "RFU1"},
                    {rfu2, "RFU2"}},
                   nullptr, [&](Texts& t) {
                       return GiftCardCancellationV2(service, importo, t[0].data(), t[1].data(),
                                                     t[2].data(), t[3].data(), t[4].data());
                   });
}

PELVORIA_NATIVE(GetStato)(JNIEnv* env, jclass, jcharArray cassa, jcharArray state) {
    // Same tags and PelGetStatoJni entry as LibPelvoriaRicariche's GetStato, so both Java classes
    // write the same state log lines.
    return vantornatives::stateQuery(env, "JNI_GetStato", "JNI_GetStato_Stato_SERVER: %s", cassa,
                                     state, PelGetStatoJni);
}

PELVORIA_NATIVE(GetNumErr)(JNIEnv* env, jclass, jcharArray cassa, jcharArray code) {
    // Error code and text go through the same vantornatives helpers the Ricariche natives use,
    // each copying back a fixed count of characters.
    return vantornatives::errorCode(env, cassa, code);
}

PELVORIA_NATIVE(GetMsgErr)(JNIEnv* env, jclass, jcharArray cassa, jcharArray text) {
    return vantornatives::errorText(env, cassa, text);
}

PELVORIA_NATIVE(GetMsgEsito)(JNIEnv* env, jclass, jcharArray cassa, jcharArray text) {
    // Any outcome array but a missing one goes to the query. The one copy-back whose text too
    // long for its array gives -1, not 1010: the exported copy's own refusal, whatever vantor
    // answered.
    bridge::Output outcome = {"text",
                              text,
                              bridge::kAnyLength,
                              bridge::Room::Fixed,
                              FieldLimits::kOutcomeChars,
                              bridge::kCopiedByNative,
                              bridge::Holds::Text,
                              {}};
    return run(env, kOutcomeLog, "JNI_GetMsgEsito", {outcome}, [&](NativeCall& call) {
        call.log("JNI_GetMsgEsito");
        Buffer cassaText = call.converted(cassa);
        // GetMsgEsito writes into outcome's buffer, not into the Java array; only the explicit
        // copy below touches the array.
        int result = GetMsgEsito(cassaText.data(), outcome.data());
        // Read once, so that the log line and the copy-back carry the same string.
        const std::string shown = outcome.text();
        call.logf("JNI_GetMsgEsito SERVER_VALUE: %s ", shown.c_str());
        // The copy comes after the log line, so the outcome text is logged in full even when the
        // array is too short for it.
        if (convertCharArrayToJCharArray(env, shown.c_str(), text) != 0) result = -1;
        // finish gets the result as possibly overridden; after a successful copy it is still
        // vantor's own code.
        return call.finish(result);
    });
}

PELVORIA_NATIVE(GetDatiOperBP)
(JNIEnv* env, jclass, jcharArray cassa, jlong, jcharArray, jcharArray, jcharArray, jcharArray,
 jcharArray, jcharArray, jcharArray, jcharArray, jcharArray, jcharArray riga1, jcharArray riga2,
 jcharArray, jcharArray, jcharArray, jcharArray, jcharArray, jcharArray msgErrore) {
    // The jlong receipt number and the fourteen unnamed arrays are ignored. Only cassa, riga1,
    // riga2 and msgErrore reach operationData, which sends kOperationDataBP's receipt number 0 and
    // an empty operation id, and gives the other thirteen outputs buffers of its own.
    return vantornatives::operationData(env, vantornatives::kOperationDataBP, cassa, riga1, riga2,
                                        msgErrore);
}
