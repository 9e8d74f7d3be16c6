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
        if (output.array == nullptr) {
            logf("%s: array %s missing: not called", native, output.label);
            return false;
        }
        const jsize length = arrayLength(env_, output.array);
        if (length >= output.needed) continue;
        logf("%s: array %s of %d characters, %d needed: not called", native, output.label, length,
             output.needed);
        return false;
    }
    return true;
}

namespace {
std::size_t textLength(const char* text, std::size_t size) {
    return text == nullptr ? 0 : strnlen(text, size);
}
}  // namespace

void NativeCall::refuseCopy(std::size_t length, jsize room) {
    copyRefused_ = true;
    logf("Output of %zu characters does not fit an array of %d: not copied", length, room);
}

bool NativeCall::fitsOrReported(std::size_t n, jsize room) {
    if (n <= static_cast<std::size_t>(std::max(room, 0))) return true;
    answerTooLong_ = true;
    logf("Output of %zu characters does not fit the %d of its copy: not copied", n, room);
    return false;
}

void NativeCall::copyBackWhole(jcharArray array, const std::vector<char>& buffer) {
    const std::size_t n = textLength(buffer.data(), buffer.size());
    const jsize room = length(array);
    if (n > static_cast<std::size_t>(room)) {
        refuseCopy(n, room);
        return;
    }
    bridge::copyBack(env_, array, buffer.data(), room);
}

void NativeCall::copyBack(jcharArray array, const char* text, std::size_t size, jsize n) {
    if (!fitsOrReported(textLength(text, size), n)) return;
    if (!bridge::copyBack(env_, array, text, n))
        refuseCopy(static_cast<std::size_t>(n), length(array));
}

void NativeCall::copyBackText(jcharArray array, const char* text, std::size_t size) {
    const std::size_t n = textLength(text, size);
    if (fitsOrReported(n, length(array)))
        bridge::copyBack(env_, array, text, static_cast<jsize>(n));
}

void NativeCall::copyBackIfFits(jcharArray array, const std::vector<char>& buffer) {
    const jsize room = length(array);
    if (fitsOrReported(textLength(buffer.data(), buffer.size()), room))
        bridge::copyBack(env_, array, buffer.data(), room);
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
    if (copyRefused_) {
        result = -1;
    } else if (answerTooLong_ && result == kDone) {
        result = kOutputTooShort;
    }
    logf("Finished with return value %d", result);
    return result;
}

jint NativeCall::finishWith(jcharArray array, const std::vector<char>& buffer, const char* format,
                            int result) {
    logf(format, buffer.data());
    copyBackWhole(array, buffer);
    return finish(result);
}

jint NativeCall::finishFitting(jcharArray array, const std::vector<char>& buffer,
                               const char* format, int result) {
    logf(format, buffer.data());
    copyBackIfFits(array, buffer);
    return finish(result);
}

}  // namespace bridge
