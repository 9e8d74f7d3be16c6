// Character arrays across a bridge: Java arrays into the NUL-terminated 8-bit texts the client
// libraries take, and texts back into Java arrays, never past an array or a buffer.
#pragma once

#include <jni.h>

#include <cstddef>
#include <cstdint>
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
// followed by U+0000 up to n. A null array receives nothing; an array shorter than n gets the
// virtual machine's array-index exception when the native returns.
void copyBack(JNIEnv* env, jcharArray array, const char* text, jsize n);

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
    // Copy-back with N = the array's length.
    void copyBackWhole(jcharArray array, const std::vector<char>& buffer) const;
    void copyBack(jcharArray array, const char* text, jsize n) const;

    void log(const char* text) const { appendLog(profile_, text); }
    void logf(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // The closing line; returns the result for the native to return.
    jint finish(int result) const;
    // The end of a native with one output: the log line of format with the output's text, the
    // copy-back with N = the array's length, the closing line.
    jint finishWith(jcharArray array, const std::vector<char>& buffer, const char* format,
                    int result) const;

  private:
    JNIEnv* env_;
    const BridgeProfile& profile_;
    std::size_t logSize_;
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
