// The state and error queries shared by the natives of LibPelvoriaRicariche and
// LibPelvoriaGiftCard.
#include "jni/vantor/VantorNatives.h"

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

using bridge::kVantorBridge;
using bridge::NativeCall;
using Buffer = std::vector<char>;

jint stateQuery(JNIEnv* env, const char* opening, const char* stateLine, jcharArray cassa,
                jcharArray state, StateWrapper wrapper) {
    return bridge::guarded(kVantorBridge, [&] {
        NativeCall call(env, kVantorBridge, kLog);
        call.log(opening);
        Buffer cassaText = call.converted(cassa);
        Buffer stateText = call.measured(state, kStateChars);
        const int result = wrapper(cassaText.data(), stateText.data());
        return call.finishWith(state, stateText, stateLine, result);
    });
}

jint errorCode(JNIEnv* env, jcharArray cassa, jcharArray code) {
    return bridge::guarded(kVantorBridge, [&] {
        NativeCall call(env, kVantorBridge, kLog);
        call.log("JNI_GetNumErr");
        Buffer cassaText = call.converted(cassa);
        Buffer codeText(kErrorCodeBuffer, '\0');
        const int result = GetNumErr(cassaText.data(), codeText.data());
        call.logf("JNI_GetNumErr_SERVER_VALUE: %s ", codeText.data());
        call.copyBack(code, codeText.data(), kErrorCodeCopied);
        return call.finish(result);
    });
}

jint errorText(JNIEnv* env, jcharArray cassa, jcharArray text) {
    return bridge::guarded(kVantorBridge, [&] {
        NativeCall call(env, kVantorBridge, kLog);
        Buffer cassaText = call.converted(cassa);
        Buffer message(kErrorTextBuffer, '\0');
        const int result = GetMsgErr(cassaText.data(), message.data());
        call.copyBack(text, message.data(), kErrorTextCopied);
        return call.finish(result);
    });
}

}  // namespace vantornatives
