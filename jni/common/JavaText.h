// Character arrays across a bridge: Java arrays into the NUL-terminated 8-bit texts the client
// libraries take, and texts back into Java arrays, never past an array or a buffer.
#pragma once

#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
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

// The text of a buffer up to its first NUL, never past the buffer.
std::string textOf(const std::vector<char>& buffer);

// The client libraries' results for success and for an answer that lacks a field or holds one
// longer than its output. A native reports a text too long for its Java array as the libraries
// do: 1010, never -1, which stays the result of a client library or entry that cannot be bound
// and of an output array missing before the query.
constexpr int kDone = 0;
constexpr int kAnswerTooLong = 1010;

// The least length of an output array that the check before the query accepts: a count, or one
// of these.
constexpr jsize kAnyLength = 0;   // any array but a missing one
constexpr jsize kUnchecked = -1;  // any array, a missing one too: the caller's own text given back

// N of a copy-back, the characters written into the Java array: the text, then U+0000 up to N.
// A fixed N of the native, or one of these.
constexpr jsize kArrayLength = -1;     // N = the array's length
constexpr jsize kTextLength = -2;      // N = the text's own length: only the text is written
constexpr jsize kCopiedByNative = -3;  // no copy-back here: the native copies it on its own

// What an output holds, which decides whether a result of 1010 from the client library copies it.
enum class Holds {
    // Text of the answer (or the caller's own text given back): after the library's 1010 its
    // buffer holds nothing the till may read, and its array is left as it was.
    Text,
    // The ticket the entry drew before the request left: the till's handle on an operation
    // whose outcome it may have to ask for, copied back whatever the result.
    DrawnTicket,
};

// The buffer the client library writes an output into, for chars characters and a terminator.
enum class Room {
    Fixed,         // chars + 1 zeroed bytes: of the array only its length is read
    Measured,      // zeroed, the array's length plus one and at least chars + 1 bytes
    Converted,     // as Measured, holding the array's text: the caller's text, also read
    ConvertedCut,  // chars + 1 bytes holding the array's first chars characters
};

// One output of a native, declared once: the check of its array before the query (label names
// it in the log line of a refusal), the buffer the client library writes into (made once every
// array passed the check) and the copy-back of its text into the array.
struct Output {
    const char* label;
    jcharArray array;
    jsize needed;  // the least array length accepted
    Room room;
    std::size_t chars;  // what the library may write, terminator excluded
    jsize n;            // N of the copy-back
    Holds holds;
    std::vector<char> buffer;

    char* data() { return buffer.data(); }
    // The buffer's text up to its first NUL, never past the buffer.
    std::string text() const;
};

// An answer text that takes what fits its array (any array but a missing one): a measured buffer
// for chars, copied back with N = the array's length, or n.
inline Output answer(const char* label, jcharArray array, std::size_t chars,
                     jsize n = kArrayLength) {
    return {label, array, kAnyLength, Room::Measured, chars, n, Holds::Text, {}};
}
// An answer text copied back with a fixed N, which its array must hold before the query; a
// buffer of the native's own for chars.
inline Output fixedAnswer(const char* label, jcharArray array, jsize n, std::size_t chars) {
    return {label, array, n, Room::Fixed, chars, n, Holds::Text, {}};
}
// The ticket the entry draws (chars characters) into a buffer of room: its array at least needed
// long, copied back with N = the array's length, or n.
inline Output drawnTicket(jcharArray array, jsize needed, Room room, std::size_t chars,
                          jsize n = kArrayLength) {
    return {"ticket", array, needed, room, chars, n, Holds::DrawnTicket, {}};
}
// The caller's ticket text handed to the entry in a buffer of room and given back with N = the
// array's length: never refused, a missing array takes an empty text.
inline Output givenBack(jcharArray array, Room room, std::size_t chars) {
    return {"ticket", array, kUnchecked, room, chars, kArrayLength, Holds::Text, {}};
}

// The outputs of one native, each declared once by the native.
using Outputs = std::vector<std::reference_wrapper<Output>>;

// An input array of a native and its log line: a format with the converted text, or null for a
// text that is not logged.
struct Input {
    jcharArray array;
    const char* line;
};
using Texts = std::vector<std::vector<char>>;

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
    // converted(array), then the log line of format with its text.
    std::vector<char> convertedLogged(jcharArray array, const char* format);
    // Converts the inputs in order, logging each one's line right after its conversion.
    Texts convertLogged(std::initializer_list<Input> inputs);
    jsize length(jcharArray array) const { return arrayLength(env_, array); }

    // The check step of every native, before its entry is called: true when each output array
    // is there and holds what the native writes into it whatever the answer; otherwise false
    // after a log line naming the first array that is missing or too short.
    bool outputsFit(const char* native, const Outputs& outputs) const;
    // Makes the buffer of each output, which finish then copies back.
    void prepare(const Outputs& outputs);

    void log(const char* text) const { appendLog(profile_, text); }
    // The line is formatted whole and masked, then cut to the native's log buffer.
    void logf(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // The log line of format (one %s) with the text of out.
    void logText(const char* format, const Output& out) const;

    // The end of every native: copies the prepared outputs back, writes the closing line and
    // returns the result for the native to return. The outputs are copied all or none: when the
    // text of one does not fit (longer than N, or N longer than its array) a log line tells its
    // length, no array changes and a result of 0 becomes 1010. After the client library's own
    // 1010 only drawn tickets are copied. Any other result, -1 included, copies every output.
    jint finish(int result);
    // finish, after the log line of format with the text of out.
    jint finishWith(const char* format, const Output& out, int result);

  private:
    // Zeroed output buffer of the array's length plus one, and at least least + 1 bytes: what
    // the client library may write into it.
    std::vector<char> measured(jcharArray array, std::size_t least);
    // The buffer of out's room.
    std::vector<char> bufferOf(const Output& out);
    // N of out's copy-back.
    jsize copyLength(const Output& out) const;
    // True when the text of out fits its copy; else false after the log line.
    bool fits(const Output& out) const;

    JNIEnv* env_;
    const BridgeProfile& profile_;
    std::size_t logSize_;
    std::vector<const Output*> prepared_;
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
// its output arrays, and only when they all fit their buffers and its body (body(call) -> the
// native's result, ending with call.finish, which copies the outputs back). A missing or short
// array ends the native with -1 before anything is sent, every array as it was.
template <typename Body>
jint runNative(JNIEnv* env, const BridgeProfile& profile, std::size_t logSize, const char* native,
               const Outputs& outputs, Body body) {
    return guarded(profile, [&]() -> jint {
        NativeCall call(env, profile, logSize);
        if (!call.outputsFit(native, outputs)) return call.finish(-1);
        call.prepare(outputs);
        return body(call);
    });
}

// A native whose entry draws a ticket into drawn: its opening line, the inputs converted and
// logged in order, the call (entry(texts, ticket buffer) -> int; an entry may write into a text),
// the line of ticketLine with the ticket, the copy-back. native names it in the line of a refused
// array.
template <typename Entry>
jint drawingTicket(JNIEnv* env, const BridgeProfile& profile, std::size_t logSize,
                   const char* native, const char* opening, std::initializer_list<Input> inputs,
                   const char* ticketLine, Output& drawn, Entry entry) {
    return runNative(env, profile, logSize, native, {drawn}, [&](NativeCall& call) {
        call.log(opening);
        Texts texts = call.convertLogged(inputs);
        const int result = entry(texts, drawn.data());
        return call.finishWith(ticketLine, drawn, result);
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
