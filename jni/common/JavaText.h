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

// Writes into array the first min(length, n) bytes of text (length: the text's own) widened to
// characters, followed by U+0000 up to n. False, with nothing written, when the array (a null
// array counts as empty) is shorter than n: a copy-back never writes past the Java array.
bool copyBack(JNIEnv* env, jcharArray array, const char* text, std::size_t length, jsize n);

// The client libraries' results for success and for an answer that lacks a field or holds one
// longer than its output. A native reports a text too long for its Java array as the libraries
// do: 1010, never -1, which stays the result of a client library or entry that cannot be bound
// and of an output array missing before the query.
constexpr int kDone = 0;
constexpr int kAnswerTooLong = 1010;

// An output array of a native and the characters the native writes into it whatever the answer:
// the ticket the entry draws before it sends anything, or a copy-back of fixed length; or
// kAnyLength for an output that takes what its array holds (only a null array is refused).
constexpr jsize kAnyLength = 0;
struct OutputArray {
    const char* label;  // the array's name in the log line of a refusal
    jcharArray array;
    jsize needed;
};

// N of a copy-back, the characters written into the Java array: the text, then U+0000 up to N.
// A fixed N of the native, or one of these.
constexpr jsize kArrayLength = -1;  // N = the array's length
constexpr jsize kTextLength = -2;   // N = the text's own length: only the text is written

// What an output holds, which decides whether a result of 1010 from the client library copies it.
enum class Holds {
    // Text of the answer (or the caller's own text given back): after the library's 1010 its
    // buffer holds nothing the till may read, and its array is left as it was.
    Text,
    // The ticket the entry drew before the request left: the till's handle on an operation
    // whose outcome it may have to ask for, copied back whatever the result.
    DrawnTicket,
};

// One output of a native: the Java array, the buffer its text is in (the text is the buffer's
// bytes up to the first NUL, all size bytes when there is none) and N.
struct Output {
    jcharArray array;
    const char* text;
    std::size_t size;
    jsize n;
    Holds holds;
};

inline Output output(jcharArray array, const std::vector<char>& buffer, jsize n = kArrayLength) {
    return {array, buffer.data(), buffer.size(), n, Holds::Text};
}
inline Output drawnTicket(jcharArray array, const char* text, std::size_t size,
                          jsize n = kArrayLength) {
    return {array, text, size, n, Holds::DrawnTicket};
}
inline Output drawnTicket(jcharArray array, const std::vector<char>& buffer,
                          jsize n = kArrayLength) {
    return drawnTicket(array, buffer.data(), buffer.size(), n);
}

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

    void log(const char* text) const { appendLog(profile_, text); }
    void logf(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    // The end of every native: copies its outputs back, writes the closing line and returns the
    // result for the native to return. The outputs are copied all or none: when the text of one
    // does not fit (longer than N, or N longer than its array) a log line tells its length, no
    // array changes and a result of 0 becomes 1010. After the client library's own 1010 only
    // drawn tickets are copied. Any other result, -1 included, copies every output.
    jint finish(int result, const std::vector<Output>& outputs = {});
    // finish with one output, after the log line of format with its text.
    jint finishWith(const char* format, const Output& out, int result);

  private:
    // N of out's copy-back.
    jsize copyLength(const Output& out) const;
    // True when the text of out fits its copy; else false after the log line.
    bool fits(const Output& out) const;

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
