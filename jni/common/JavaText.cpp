// Character arrays across a bridge, and the per-call buffers and log lines of a native.
#include "jni/common/JavaText.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace bridge {

namespace {
constexpr unsigned kLowByte = 0xFF;
}

jsize arrayLength(JNIEnv* env, jcharArray array) {
    return array == nullptr || env->ExceptionCheck() ? 0 : env->GetArrayLength(array);
}

void narrowInto(JNIEnv* env, char* dst, jcharArray array, jsize count) {
    // With a Java exception pending no further array may be touched.
    if (array == nullptr || env->ExceptionCheck()) return;
    count = std::min(count, env->GetArrayLength(array));
    if (count <= 0) return;
    jchar* chars = env->GetCharArrayElements(array, nullptr);
    if (chars == nullptr) return;
    for (jsize i = 0; i < count; ++i) dst[i] = static_cast<char>(chars[i] & kLowByte);
    env->ReleaseCharArrayElements(array, chars, 0);
}

bool copyBack(JNIEnv* env, jcharArray array, const char* text, jsize n) {
    if (n <= 0) return true;
    if (arrayLength(env, array) < n) return false;
    // min(strlen(text), n), without reading past n bytes.
    const std::size_t widened = text == nullptr ? 0 : strnlen(text, static_cast<std::size_t>(n));
    std::vector<jchar> chars(static_cast<std::size_t>(n), 0);
    for (std::size_t i = 0; i < widened; ++i)
        chars[i] = static_cast<jchar>(static_cast<unsigned char>(text[i]));
    env->SetCharArrayRegion(array, 0, n, chars.data());
    return true;
}

std::vector<char> NativeCall::converted(jcharArray array) {
    const jsize n = length(array);
    std::vector<char> buffer(static_cast<std::size_t>(n) + 1, '\0');
    narrowInto(env_, buffer.data(), array, n);
    return buffer;
}

std::vector<char> NativeCall::convertedLogged(jcharArray array, const char* format) {
    std::vector<char> buffer = converted(array);
    logf(format, buffer.data());
    return buffer;
}

std::vector<char> NativeCall::convertedInto(jcharArray array, jsize count, std::size_t size) {
    std::vector<char> buffer(size, '\0');
    narrowInto(env_, buffer.data(), array, count);
    return buffer;
}

std::vector<char> NativeCall::convertedAtLeast(jcharArray array, std::size_t least) {
    std::vector<char> buffer = measured(array, least);
    narrowInto(env_, buffer.data(), array, length(array));
    return buffer;
}

std::vector<char> NativeCall::measured(jcharArray array, std::size_t least) {
    const std::size_t n = static_cast<std::size_t>(length(array));
    return std::vector<char>(std::max(n, least) + 1, '\0');
}

bool NativeCall::outputsFit(const char* native, std::initializer_list<OutputArray> outputs) const {
    for (const OutputArray& output : outputs) {
        const jsize length = arrayLength(env_, output.array);
        if (length >= output.needed) continue;
        logf("%s: array %s of %d characters, %d needed: not called", native, output.label, length,
             output.needed);
        return false;
    }
    return true;
}

void NativeCall::refuseCopy(std::size_t length, jsize room) {
    copyRefused_ = true;
    logf("Output of %zu characters does not fit an array of %d: not copied", length, room);
}

void NativeCall::copyBackFitting(jcharArray array, const char* text, std::size_t size,
                                 bool fillArray) {
    const std::size_t n = text == nullptr ? 0 : strnlen(text, size);
    const jsize room = length(array);
    if (n > static_cast<std::size_t>(room)) {
        refuseCopy(n, room);
        return;
    }
    bridge::copyBack(env_, array, text, fillArray ? room : static_cast<jsize>(n));
}

void NativeCall::copyBackWhole(jcharArray array, const std::vector<char>& buffer) {
    copyBackFitting(array, buffer.data(), buffer.size(), true);
}

void NativeCall::copyBack(jcharArray array, const char* text, jsize n) {
    if (!bridge::copyBack(env_, array, text, n))
        refuseCopy(static_cast<std::size_t>(n), length(array));
}

bool NativeCall::copyBackIfFits(jcharArray array, const char* text, std::size_t size) {
    const std::size_t n = text == nullptr ? 0 : strnlen(text, size);
    const jsize room = length(array);
    if (n > static_cast<std::size_t>(room)) {
        logf("Output of %zu characters does not fit an array of %d: not copied", n, room);
        return false;
    }
    return bridge::copyBack(env_, array, text, room);
}

void NativeCall::copyBackText(jcharArray array, const char* text, std::size_t size) {
    copyBackFitting(array, text, size, false);
}

void NativeCall::logf(const char* format, ...) const {
    std::vector<char> line(logSize_, '\0');
    va_list args;
    va_start(args, format);
    std::vsnprintf(line.data(), line.size(), format, args);
    va_end(args);
    appendLog(profile_, line.data());
}

jint NativeCall::finish(int result) const {
    if (copyRefused_) result = -1;
    logf("Finished with return value %d", result);
    return result;
}

jint NativeCall::finishWith(jcharArray array, const std::vector<char>& buffer, const char* format,
                            int result) {
    logf(format, buffer.data());
    copyBackWhole(array, buffer);
    return finish(result);
}

}  // namespace bridge
