// String functions of the host links, forwarding to the core runtime.
#include "hostlink/ServerUtil.h"

#include "base/Checksum.h"
#include "base/FieldCsv.h"
#include "base/UtilityText.h"
#include "base/funzioni.h"

namespace Server {

// This overload takes the text as a whole string, and the next one takes a byte count, so embedded
// zero bytes count only when len covers them.
int Util::calcolaMac(const std::string& text) {
    return Utility::CalcolaMac(text);
}

int Util::calcolaMac(int len, char* data) {
    return CalcolaMac(len, data);
}

// The leading :: selects the global function, since the member of the same name would otherwise
// hide it and call itself.
bool Util::getFieldCSV(int n, char* src, char* dst, int dstLen) {
    return ::getFieldCSV(n, src, dst, dstLen);
}

bool Util::getFieldCSV(int n, char* src, char* dst, int dstLen, char sep) {
    return ::getFieldCSV(n, src, dst, dstLen, sep);
}

int Util::replace(char* buf, const char* from, const char* to) {
    return ::replace(buf, from, to);
}

// Forwards to Utility::to_string, not std::to_string.
std::string Util::to_string(int n) {
    return Utility::to_string(n);
}

std::vector<std::string> Util::splitCSV(const std::string& text, char sep) {
    return Utility::splitCSV(text, sep);
}

}  // namespace Server
