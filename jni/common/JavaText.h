// Character arrays across a bridge: Java arrays into the NUL-terminated 8-bit texts the client
// libraries take, and texts back into Java arrays, never past an array or a buffer.
#pragma once

#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "jni/common/BridgeRuntime.h"

namespace bridge {

// The low 32 bits of a Java long, for an entry's int parameter.
inline int low32(jlong value) {
    return static_cast<int>(static_cast<std::uint32_t>(value));
}

// Length of a Java array; a null array counts as empty.
jsize arrayLength(JNIEnv* env, jcharArray array);

// Writes the low byte of each of the first count characters of array into dst (dst holds at
// least count bytes; no terminator is written). A null array writes nothing.
void narrowInto(JNIEnv* env, char* dst, jcharArray array, jsize count);

// Writes into array the first min(strlen(text), n) bytes of text widened to characters,
// followed by U+0000 up to n. False, with nothing written, when the array (a null array counts
// as empty) is shorter than n: a copy-back never writes past the Java array.
bool copyBack(JNIEnv* env, jcharArray array, const char* text, jsize n);

// The client libraries' results for success and for an answer too long for its output; a
// native reports a text too long for its Java array as the libraries do.
constexpr int kDone = 0;
constexpr int kOutputTooShort = 1010;

// An output array of a native and the characters the native writes into it whatever the answer:
// the ticket the entry draws before it sends anything, or a copy-back of fixed length; or
// kAnyLength for an output that takes what its array holds (only a null array is refused).
constexpr jsize kAnyLength = 0;
struct OutputArray {
    const char* label;  // the array's name in the log line of a refusal
    jcharArray array;
    jsize needed;
};

// The per-call buffers and log of one native method.
class NativeCall {
  public:
    NativeCall(JNIEnv* env, const BridgeProfile& profile, std::size_t logSize)
        : env_(env), profile_(profile), logSize_(logSize) {}

    // Zeroed buffer of the array's length plus one, filled with the array's text.
    std::vector<char> converted(jcharArray array);
    // The first count characters of the array (fewer when it is shorter) in a zeroed buffer of
    // size bytes (size > count).
    std::vector<char> convertedInto(jcharArray array, jsize count, std::size_t size);
    // Zeroed buffer of the array's length plus one, and at least least + 1 bytes, filled with
    // the array's text: an input the client library also writes into.
    std::vector<char> convertedAtLeast(jcharArray array, std::size_t least);
    // Zeroed output buffer of the array's length plus one, and at least least + 1 bytes: what
    // the client library may write into it.
    std::vector<char> measured(jcharArray array, std::size_t least);

    // converted(array), then the log line of format with its text.
    std::vector<char> convertedLogged(jcharArray array, const char* format);
    jsize length(jcharArray array) const { return arrayLength(env_, array); }
    // The check step of every native, before its entry is called: true when each output array
    // is there and holds what the native writes into it whatever the answer; otherwise false
    // after a log line naming the first array that is missing or too short.
    bool outputsFit(const char* native, std::initializer_list<OutputArray> outputs) const;

    // Texts come from buffers of size bytes; a text is its bytes up to the first NUL (all size
    // when there is none). A text too long for its copy is never cut: it is not copied, a log
    // line tells its length, and the native's result becomes 1010 (finish) when it was 0.

    // Copy-back with N = the array's length. A text longer than the array is not copied: the
    // native's result becomes -1 (finish) after a log line.
    void copyBackWhole(jcharArray array, const std::vector<char>& buffer);
    // Copy-back with N = n: a text longer than n is reported as too long; an array shorter than
    // n receives nothing and the result becomes -1.
    void copyBack(jcharArray array, const char* text, std::size_t size, jsize n);
    void copyBack(jcharArray array, const std::vector<char>& buffer, jsize n) {
        copyBack(array, buffer.data(), buffer.size(), n);
    }
    // Copy-back of the text alone (N = its length); a text longer than the array is reported
    // as too long.
    void copyBackText(jcharArray array, const char* text, std::size_t size);
    // Copy-back with N = the array's length; a text longer than the array is reported as too
    // long.
    void copyBackIfFits(jcharArray array, const std::vector<char>& buffer);

    void log(const char* text) const { appendLog(profile_, text); }
    void logf(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // The closing line; returns the result for the native to return: -1 when a copy-back was
    // refused, 1010 in place of 0 when a text was too long for its copy.
    jint finish(int result) const;
    // The end of a native with one output: the log line of format with the output's text, the
    // copy-back with N = the array's length (copyBackWhole), the closing line.
    jint finishWith(jcharArray array, const std::vector<char>& buffer, const char* format,
                    int result);
    // As finishWith, with copyBackIfFits: a text longer than the array is reported as too long.
    jint finishFitting(jcharArray array, const std::vector<char>& buffer, const char* format,
                       int result);

  private:
    void refuseCopy(std::size_t length, jsize room);
    // True when a text of n characters fits room; else false after the log line, the answer
    // marked as too long.
    bool fitsOrReported(std::size_t n, jsize room);

    JNIEnv* env_;
    const BridgeProfile& profile_;
    std::size_t logSize_;
    bool copyRefused_ = false;
    bool answerTooLong_ = false;
};

// Runs a native's body: an exception of the bridge (memory exhausted) must never reach the
// virtual machine; it ends the call with -1.
template <typename Body>
jint guarded(const BridgeProfile& profile, Body body) {
    try {
        return body();
    } catch (...) {
        appendLog(profile, "Finished with return value -1");
        return -1;
    }
}

// Every native runs through here: its buffers and log (a NativeCall of logSize), the check of
// its output arrays, and only when they all fit its body (body(call) -> the native's result,
// ending with call.finish). A missing or short array ends the native with -1 before anything
// is sent.
template <typename Body>
jint runNative(JNIEnv* env, const BridgeProfile& profile, std::size_t logSize, const char* native,
               std::initializer_list<OutputArray> outputs, Body body) {
    return guarded(profile, [&]() -> jint {
        NativeCall call(env, profile, logSize);
        if (!call.outputsFit(native, outputs)) return call.finish(-1);
        return body(call);
    });
}

}  // namespace bridge

// The log and input conversion every bridge exports under their plain names, on the bridge's
// profile: loggaJNI(text, level) appends text to the day log (the level is not used);
// ConvertJCharArrayToCharArray(env, dst, array, n) writes the low bytes of the first n characters
// (no more than the array has) into dst and returns 1.
#define PELVORIA_DEFINE_BRIDGE_LOG_AND_CONVERSION(profile)                                 \
    extern "C" {                                                                           \
    PELVORIA_BRIDGE_EXPORT void loggaJNI(const char* text, int /*level*/) {                \
        bridge::appendLog(profile, text);                                                  \
    }                                                                                      \
    PELVORIA_BRIDGE_EXPORT int ConvertJCharArrayToCharArray(JNIEnv* env, char* dst,        \
                                                            jcharArray array, int count) { \
        bridge::narrowInto(env, dst, array, count);                                        \
        return 1;                                                                          \
    }                                                                                      \
    }
