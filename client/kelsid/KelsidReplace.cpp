// libkelsid's in-place text replacement (PelReplace), bounded to texts under 2000 characters.
#include <cstring>

#include "client/kelsid/KelsidOperations.h"

namespace {

// Texts of this length or more are left unchanged, and so are results that would reach it.
constexpr size_t kReplaceLimit = 2000;

// Length of text with every from replaced by to.
size_t replacedLength(const char* text, const char* from, size_t fromLength, size_t toLength) {
    size_t length = 0;
    while (*text != '\0') {
        if (std::strncmp(text, from, fromLength) == 0) {
            length += toLength;
            text += fromLength;
        } else {
            ++length;
            ++text;
        }
    }
    return length;
}

}  // namespace

int PelReplace(char* text, const char* from, const char* to) {
    if (text == nullptr || from == nullptr || to == nullptr || from[0] == '\0') return 0;
    const size_t length = strnlen(text, kReplaceLimit);
    if (length >= kReplaceLimit) return 0;
    const size_t fromLength = std::strlen(from);
    const size_t toLength = std::strlen(to);
    if (replacedLength(text, from, fromLength, toLength) >= kReplaceLimit) return 0;
    char work[kReplaceLimit] = {};
    std::memcpy(work, text, length);
    const char* in = work;
    char* out = text;
    while (*in != '\0') {
        if (std::strncmp(in, from, fromLength) == 0) {
            std::memcpy(out, to, toLength);
            out += toLength;
            in += fromLength;
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
    return 1;
}
