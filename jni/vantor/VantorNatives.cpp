// The state and error queries shared by the natives of LibPelvoriaRicariche and
// LibPelvoriaGiftCard.
#include "jni/vantor/VantorNatives.h"

#include <cstring>
#include <vector>

#include "jni/common/JavaText.h"
#include "jni/vantor/VantorBridge.h"

namespace vantornatives {

namespace {
// Log size passed to run by the state and error queries. operationData uses kDataLog instead.
constexpr std::size_t kLog = 250;
// Passed to fixedAnswer as the fixed count of characters copied back, for the error code and for
// the error text.
constexpr jsize kErrorCodeCopied = 4;
constexpr jsize kErrorTextCopied = 101;
}  // namespace

using bridge::NativeCall;
using bridge::Output;

jint pagamentoPa(JNIEnv* env, jcharArray inputType, jcharArray xcodeValue, jcharArray codiceAvviso,
                 jcharArray codiceEnte, jcharArray targa, jint amount, jcharArray rfu1,
                 jcharArray rfu2, jcharArray ticket) {
    // The seven listed inputs become t[0] to t[6] and the ticket t[7]. amount is slotted between
    // targa (t[4]) and RFU1 (t[5]) to match PagamentoPa's parameter order.
    return started(env, "JNI_PagamentoPa",
                   {{inputType, "InputType"},
                    {xcodeValue, "XcodeValue"},
                    {codiceAvviso, "CodiceAvviso"},
                    {codiceEnte, "CodiceEnte"},
                    {targa, "targa"},
                    {rfu1, "RFU1"},
                    {rfu2, "RFU2"}},
                   &ticket, [&](Texts& t) {
                       return PagamentoPa(t[0].data(), t[1].data(), t[2].data(), t[3].data(),
                                          t[4].data(), amount, t[5].data(), t[6].data(),
                                          t[7].data());
                   });
}

jint confirmPagamentoPa(JNIEnv* env, jcharArray idTransaction, jcharArray paymentSource,
                        jcharArray paymentReceipt, jcharArray rfu1, jcharArray rfu2,
                        jcharArray ticket) {
    // Five inputs, then the ticket as t[5].
    return started(env, "JNI_ConfirmPagamentoPa",
                   {{idTransaction, "IdTransaction"},
                    {paymentSource, "PaymentSource"},
                    {paymentReceipt, "PaymentReceipt"},
                    {rfu1, "RFU1"},
                    {rfu2, "RFU2"}},
                   &ticket, [&](Texts& t) {
                       return ConfirmPagamentoPa(t[0].data(), t[1].data(), t[2].data(), t[3].data(),
                                                 t[4].data(), t[5].data());
                   });
}

jint stateQuery(JNIEnv* env, const char* opening, const char* stateLine, jcharArray cassa,
                jcharArray state, StateWrapper wrapper) {
    // States have one digit (0) or three: any array takes the state that fits it.
    Output stateText = bridge::answer("state", state, FieldLimits::kVantorStateChars);
    return run(env, kLog, opening, {stateText}, [&](NativeCall& call) {
        call.log(opening);
        Buffer cassaText = call.converted(cassa);
        // Any entry with StateWrapper's signature can be queried this way. PelGetStatoJni and
        // GetStatoRicarica are the ones passed in the natives.
        const int result = wrapper(cassaText.data(), stateText.data());
        return call.finishWith(stateLine, stateText, result);
    });
}

jint errorCode(JNIEnv* env, jcharArray cassa, jcharArray code) {
    // Unlike stateQuery's answer, this code output is a fixed answer, with kErrorCodeCopied
    // characters copied back.
    Output codeText =
        bridge::fixedAnswer("code", code, kErrorCodeCopied, FieldLimits::kErrorCodeChars);
    return run(env, kLog, "JNI_GetNumErr", {codeText}, [&](NativeCall& call) {
        call.log("JNI_GetNumErr");
        Buffer cassaText = call.converted(cassa);
        const int result = GetNumErr(cassaText.data(), codeText.data());
        return call.finishWith("JNI_GetNumErr_SERVER_VALUE: %s ", codeText, result);
    });
}

jint errorText(JNIEnv* env, jcharArray cassa, jcharArray text) {
    Output message =
        bridge::fixedAnswer("text", text, kErrorTextCopied, FieldLimits::kErrorTextChars);
    return run(env, kLog, "JNI_GetMsgErr", {message}, [&](NativeCall& call) {
        // Unlike errorCode, this writes no opening log line and no SERVER line.
        Buffer cassaText = call.converted(cassa);
        return call.finish(GetMsgErr(cassaText.data(), message.data()));
    });
}

namespace {
// Log size for operationData, whose SERVER line formats riga1, riga2, importo and the error
// message together.
constexpr std::size_t kDataLog = 9000;
// Size of the zeroed operation-id buffer, so the query goes out with an empty id.
constexpr std::size_t kEmptyIdBuffer = 11;
constexpr std::size_t kDataOutputs = FieldLimits::kOperationDataParts;
// These indices match the output rows of GetDatiOper in RicaricheNatives.cpp: ScadenzaPIN 2,
// importo 4, riga1 8, riga2 9, msg_errore 15.
constexpr std::size_t kRiga1 = 8;
constexpr std::size_t kRiga2 = 9;
constexpr std::size_t kImporto = 4;
constexpr std::size_t kMsgErrore = 15;
constexpr std::size_t kExpiry = 2;

// What libvantor may write into output k of the kind (characters, terminator excluded).
std::size_t dataChars(const OperationData& kind, std::size_t k) {
    // For the BP kind, whose riga1WholeField is true, riga1 gets kOperationDataFieldChars. Every
    // other output, and riga1 when the flag is false, gets its entry in kOperationDataChars.
    return k == kRiga1 && kind.riga1WholeField ? FieldLimits::kOperationDataFieldChars
                                               : FieldLimits::kOperationDataChars[k];
}
}  // namespace

// Used whole as the expiry buffer's size, terminator included, whereas every other own buffer is
// dataChars + 1.
constexpr std::size_t kExpiryBufferBP = 10;
// The fields in the order operationData uses them: log tag, receipt number 0 sent to the entry,
// expiry buffer size, whole-field riga1 flag, and the libvantor wrapper.
const OperationData kOperationDataBP = {"JNI_GetDatiOperBP", 0, kExpiryBufferBP, true,
                                        GetDatiOperBP};

jint operationData(JNIEnv* env, const OperationData& kind, jcharArray cassa, jcharArray riga1,
                   jcharArray riga2, jcharArray msgErrore) {
    // Each of the three outputs takes what fits its array (N = its text's length: an empty text
    // changes nothing): only a missing array is refused before the query goes out.
    auto copied = [&kind](const char* label, jcharArray array, std::size_t k) -> Output {
        return {label,
                array,
                bridge::kAnyLength,
                bridge::Room::Fixed,
                dataChars(kind, k),
                bridge::kTextLength,
                bridge::Holds::Text,
                {}};
    };
    Output riga1Text = copied("riga1", riga1, kRiga1);
    Output riga2Text = copied("riga2", riga2, kRiga2);
    Output messageText = copied("msg_errore", msgErrore, kMsgErrore);
    return run(env, kDataLog, kind.tag, {riga1Text, riga2Text, messageText}, [&](NativeCall& call) {
        call.log(kind.tag);
        Buffer cassaText = call.converted(cassa);
        call.logf("%s_CodiceCassa_Cassa: %s , Len Cod Cassa: %d", kind.tag, cassaText.data(),
                  call.length(cassa));
        Buffer emptyId(kEmptyIdBuffer, '\0');
        // The other thirteen outputs go into buffers of the native's own, never
        // copied back.
        std::vector<char*> out(kDataOutputs, nullptr);
        out[kRiga1] = riga1Text.data();
        out[kRiga2] = riga2Text.data();
        out[kMsgErrore] = messageText.data();
        // own lives for the whole lambda, so its buffers stay valid through the wrapper call and
        // the importo log. The three skipped slots stay empty.
        std::vector<Buffer> own(kDataOutputs);
        for (std::size_t i = 0; i < kDataOutputs; ++i) {
            if (out[i] != nullptr) continue;
            // For example, index 4 (importo) gets kOperationDataChars[4] + 1 zeroed bytes, the
            // extra byte for the terminator. Index 2 (expiry) gets kind.expiryBuffer, which is 10
            // for BP.
            own[i].assign(i == kExpiry ? kind.expiryBuffer : dataChars(kind, i) + 1, '\0');
            out[i] = own[i].data();
        }
        const int result =
            kind.wrapper(cassaText.data(), kind.numScontrino, emptyId.data(), out[0], out[1],
                         out[2], out[3], out[4], out[5], out[6], out[7], out[8], out[9], out[10],
                         out[11], out[12], out[13], out[14], out[15]);
        // importo has no Java array, so its text is read from the native's own buffer, only for
        // the log line.
        const std::string importo = bridge::textOf(own[kImporto]);
        call.logf("%s_Gift_SERVER: riga1: %s, riga2: %s , importo: %s, msg_errore: %s", kind.tag,
                  riga1Text.text().c_str(), riga2Text.text().c_str(), importo.c_str(),
                  messageText.text().c_str());
        // Only the wrapper's result is returned, and the thirteen own buffers are dropped when the
        // lambda ends.
        return call.finish(result);
    });
}

}  // namespace vantornatives
