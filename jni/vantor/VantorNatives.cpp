// The state and error queries shared by the natives of LibPelvoriaRicariche and
// LibPelvoriaGiftCard.
#include "jni/vantor/VantorNatives.h"

#include <cstring>
#include <vector>

#include "jni/common/JavaText.h"
#include "jni/vantor/VantorBridge.h"

namespace vantornatives {

namespace {
constexpr std::size_t kLog = 250;
constexpr jsize kErrorCodeCopied = 4;
constexpr std::size_t kErrorCodeBuffer = 8;  // libvantor copies up to seven characters
constexpr jsize kErrorTextCopied = 101;
constexpr std::size_t kErrorTextBuffer = 101;
}  // namespace

using bridge::NativeCall;

Texts convertLogged(bridge::NativeCall& call, std::initializer_list<Input> inputs) {
    Texts texts;
    for (const Input& input : inputs) {
        texts.push_back(input.line == nullptr ? call.converted(input.array)
                                              : call.convertedLogged(input.array, input.line));
    }
    return texts;
}

jint pagamentoPa(JNIEnv* env, jcharArray inputType, jcharArray xcodeValue, jcharArray codiceAvviso,
                 jcharArray codiceEnte, jcharArray targa, jint amount, jcharArray rfu1,
                 jcharArray rfu2, jcharArray ticket) {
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
    return run(env, kLog, opening, {{"state", state, bridge::kAnyLength}}, [&](NativeCall& call) {
        call.log(opening);
        Buffer cassaText = call.converted(cassa);
        Buffer stateText = call.measured(state, kStateChars);
        const int result = wrapper(cassaText.data(), stateText.data());
        return call.finishWith(stateLine, bridge::output(state, stateText), result);
    });
}

jint errorCode(JNIEnv* env, jcharArray cassa, jcharArray code) {
    return run(env, kLog, "JNI_GetNumErr", {{"code", code, kErrorCodeCopied}},
               [&](NativeCall& call) {
                   call.log("JNI_GetNumErr");
                   Buffer cassaText = call.converted(cassa);
                   Buffer codeText(kErrorCodeBuffer, '\0');
                   const int result = GetNumErr(cassaText.data(), codeText.data());
                   call.logf("JNI_GetNumErr_SERVER_VALUE: %s ", codeText.data());
                   return call.finish(result, {bridge::output(code, codeText, kErrorCodeCopied)});
               });
}

jint errorText(JNIEnv* env, jcharArray cassa, jcharArray text) {
    return run(env, kLog, "JNI_GetMsgErr", {{"text", text, kErrorTextCopied}},
               [&](NativeCall& call) {
                   Buffer cassaText = call.converted(cassa);
                   Buffer message(kErrorTextBuffer, '\0');
                   const int result = GetMsgErr(cassaText.data(), message.data());
                   return call.finish(result, {bridge::output(text, message, kErrorTextCopied)});
               });
}

namespace {
constexpr std::size_t kDataLog = 9000;
constexpr std::size_t kEmptyIdBuffer = 11;
constexpr std::size_t kDataOutputs = 16;
constexpr std::size_t kRiga1 = 8;
constexpr std::size_t kRiga2 = 9;
constexpr std::size_t kImporto = 4;
constexpr std::size_t kMsgErrore = 15;
// What libvantor may write into each of the sixteen outputs, terminator included (riga1: up to
// the library's 50000-character answer).
constexpr std::size_t kDataBuffers[kDataOutputs] = {21,    25, 0,  12, 11, 6,  20, 41,
                                                    50000, 41, 41, 41, 41, 41, 15, 101};
constexpr std::size_t kExpiry = 2;
}  // namespace

constexpr std::size_t kExpiryBufferBP = 10;
const OperationData kOperationDataBP = {"JNI_GetDatiOperBP", 0, kExpiryBufferBP, GetDatiOperBP};

jint operationData(JNIEnv* env, const OperationData& kind, jcharArray cassa, jcharArray riga1,
                   jcharArray riga2, jcharArray msgErrore) {
    // Each of the three outputs takes what fits its array: only a missing array is refused
    // before the query goes out.
    return run(env, kDataLog, kind.tag,
               {{"riga1", riga1, bridge::kAnyLength},
                {"riga2", riga2, bridge::kAnyLength},
                {"msg_errore", msgErrore, bridge::kAnyLength}},
               [&](NativeCall& call) {
                   call.log(kind.tag);
                   Buffer cassaText = call.converted(cassa);
                   call.logf("%s_CodiceCassa_Cassa: %s , Len Cod Cassa: %d", kind.tag,
                             cassaText.data(), call.length(cassa));
                   Buffer emptyId(kEmptyIdBuffer, '\0');
                   std::vector<Buffer> out(kDataOutputs);
                   for (std::size_t i = 0; i < kDataOutputs; ++i)
                       out[i].assign(i == kExpiry ? kind.expiryBuffer : kDataBuffers[i], '\0');
                   const int result =
                       kind.wrapper(cassaText.data(), kind.numScontrino, emptyId.data(),
                                    out[0].data(), out[1].data(), out[2].data(), out[3].data(),
                                    out[4].data(), out[5].data(), out[6].data(), out[7].data(),
                                    out[8].data(), out[9].data(), out[10].data(), out[11].data(),
                                    out[12].data(), out[13].data(), out[14].data(), out[15].data());
                   call.logf("%s_Gift_SERVER: riga1: %s, riga2: %s , importo: %s, msg_errore: %s",
                             kind.tag, out[kRiga1].data(), out[kRiga2].data(), out[kImporto].data(),
                             out[kMsgErrore].data());
                   // N = each text's length: an empty text changes nothing.
                   return call.finish(
                       result, {bridge::output(riga1, out[kRiga1], bridge::kTextLength),
                                bridge::output(riga2, out[kRiga2], bridge::kTextLength),
                                bridge::output(msgErrore, out[kMsgErrore], bridge::kTextLength)});
               });
}

}  // namespace vantornatives
