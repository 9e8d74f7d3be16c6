// Character arrays across a bridge, and the per-call buffers and log lines of a native.
#include "jni/common/JavaText.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <limits>

namespace bridge {

namespace {
constexpr unsigned kLowByte = 0xFF;
}

// Gives 0 for a null array or while a Java exception is pending, so GetArrayLength is never called
// in either case.
jsize arrayLength(JNIEnv* env, jcharArray array) {
    return array == nullptr || env->ExceptionCheck() ? 0 : env->GetArrayLength(array);
}

void narrowInto(JNIEnv* env, char* dst, jcharArray array, jsize count) {
    // With a Java exception pending no further array may be touched.
    if (array == nullptr || env->ExceptionCheck()) return;
    // Never more characters than the array holds; a count of zero or less leaves dst untouched.
    count = std::min(count, env->GetArrayLength(array));
    if (count <= 0) return;
    jchar* chars = env->GetCharArrayElements(array, nullptr);
    if (chars == nullptr) return;
    // Keeps only the low byte of each UTF-16 unit: U+00E9 becomes 0xE9, U+20AC becomes 0xAC.
    for (jsize i = 0; i < count; ++i) dst[i] = static_cast<char>(chars[i] & kLowByte);
    env->ReleaseCharArrayElements(array, chars, 0);
}

bool copyBack(JNIEnv* env, jcharArray array, const char* text, std::size_t length, jsize n) {
    // Nothing to write counts as success.
    if (n <= 0) return true;
    // A null array gives length 0, so it is refused here like any array shorter than n.
    if (arrayLength(env, array) < n) return false;
    const std::size_t widened = text == nullptr ? 0 : std::min(length, static_cast<std::size_t>(n));
    // Zero-filled, so every element past the text is written as 0: text "AB" with n 5 sets 'A',
    // 'B', 0, 0, 0.
    std::vector<jchar> chars(static_cast<std::size_t>(n), 0);
    for (std::size_t i = 0; i < widened; ++i)
        chars[i] = static_cast<jchar>(static_cast<unsigned char>(text[i]));
    env->SetCharArrayRegion(array, 0, n, chars.data());
    return true;
}

std::vector<char> NativeCall::converted(jcharArray array) {
    const jsize n = length(array);
    // One byte beyond the array's characters keeps the buffer terminated after narrowInto fills
    // it.
    std::vector<char> buffer(static_cast<std::size_t>(n) + 1, '\0');
    narrowInto(env_, buffer.data(), array, n);
    return buffer;
}

std::vector<char> NativeCall::convertedLogged(jcharArray array, const char* format) {
    std::vector<char> buffer = converted(array);
    logf(format, buffer.data());
    return buffer;
}

Texts NativeCall::convertLogged(std::initializer_list<Input> inputs) {
    Texts texts;
    for (const Input& input : inputs) {
        texts.push_back(input.line == nullptr ? converted(input.array)
                                              : convertedLogged(input.array, input.line));
    }
    return texts;
}

std::vector<char> NativeCall::convertedInto(jcharArray array, jsize count, std::size_t size) {
    std::vector<char> buffer(size, '\0');
    narrowInto(env_, buffer.data(), array, count);
    return buffer;
}

std::vector<char> NativeCall::convertedAtLeast(jcharArray array, std::size_t least) {
    std::vector<char> buffer = measured(array, least);
    // The buffer has room for the whole array, so narrowing all of its characters cannot overrun.
    narrowInto(env_, buffer.data(), array, length(array));
    return buffer;
}

std::vector<char> NativeCall::measured(jcharArray array, std::size_t least) {
    const std::size_t n = static_cast<std::size_t>(length(array));
    return std::vector<char>(std::max(n, least) + 1, '\0');
}

bool NativeCall::outputsFit(const char* native, const Outputs& outputs) const {
    for (const Output& output : outputs) {
        // Outputs marked kUnchecked need no array and no length.
        if (output.needed == kUnchecked) continue;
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

std::vector<char> NativeCall::bufferOf(const Output& out) {
    switch (out.room) {
        case Room::Fixed:
            // Fixed room ignores the Java array and holds chars characters plus the terminator.
            return std::vector<char>(out.chars + 1, '\0');
        case Room::Measured:
            return measured(out.array, out.chars);
        case Room::Converted:
            return convertedAtLeast(out.array, out.chars);
        case Room::ConvertedCut:
            // At most chars characters are narrowed, so the last byte stays a terminator.
            return convertedInto(out.array, static_cast<jsize>(out.chars), out.chars + 1);
    }
    return std::vector<char>(out.chars + 1, '\0');
}

void NativeCall::prepare(const Outputs& outputs) {
    for (Output& out : outputs) {
        out.buffer = bufferOf(out);
        // Only pointers are kept; finish reads these outputs, so they must stay alive until it
        // runs.
        prepared_.push_back(&out);
    }
}

namespace {
std::size_t textLength(const std::vector<char>& buffer) {
    // strnlen stops at the buffer's end, so a buffer filled without a terminator is not read past.
    return buffer.empty() ? 0 : strnlen(buffer.data(), buffer.size());
}
}  // namespace

std::string textOf(const std::vector<char>& buffer) {
    return std::string(buffer.data(), textLength(buffer));
}

std::string Output::text() const {
    return textOf(buffer);
}

jsize NativeCall::copyLength(const Output& out) const {
    // kArrayLength copies over the whole array; kTextLength copies the text's length, capped at
    // the largest jsize.
    if (out.n == kArrayLength) return arrayLength(env_, out.array);
    if (out.n == kTextLength) {
        return static_cast<jsize>(
            std::min<std::size_t>(textLength(out.buffer), std::numeric_limits<jsize>::max()));
    }
    return out.n;
}

bool NativeCall::fits(const Output& out) const {
    const std::size_t length = textLength(out.buffer);
    const jsize n = copyLength(out);
    const jsize room = arrayLength(env_, out.array);
    // Both the copy must fit the array and the text must fit the copy: a 12-character text with n
    // 10 fails.
    if (n <= room && length <= static_cast<std::size_t>(n)) return true;
    logf("Output of %zu characters does not fit the %d of its copy: not copied", length,
         std::min(n, room));
    return false;
}

void NativeCall::logf(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    appendLogv(profile_, logSize_, format, args);
    va_end(args);
}

void NativeCall::logText(const char* format, const Output& out) const {
    const std::string text = out.text();
    logf(format, text.c_str());
}

jint NativeCall::finish(int result) {
    // The library's 1010 leaves its outputs as they were: only a drawn ticket is news.
    std::vector<const Output*> copied;
    for (const Output* out : prepared_) {
        if (out->n == kCopiedByNative) continue;
        // On kAnswerTooLong only drawn tickets go back; every other output is skipped.
        if (result != kAnswerTooLong || out->holds == Holds::DrawnTicket) copied.push_back(out);
    }
    const bool allFit =
        std::all_of(copied.begin(), copied.end(), [this](const Output* out) { return fits(*out); });
    if (allFit) {
        for (const Output* out : copied) {
            bridge::copyBack(env_, out->array, out->buffer.data(), textLength(out->buffer),
                             copyLength(*out));
        }
    } else if (result == kDone) {
        // A misfit turns success into kAnswerTooLong; any other result is kept as it was.
        result = kAnswerTooLong;
    }
    logf("Finished with return value %d", result);
    return result;
}

jint NativeCall::finishWith(const char* format, const Output& out, int result) {
    logText(format, out);
    return finish(result);
}

}  // namespace bridge
