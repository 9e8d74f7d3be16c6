// Access to the n-th field of a separated text: one implementation, with the search window and
// the result rules of each caller as parameters.
#pragma once

namespace FieldCsv {

// Search windows (bytes from the start of the text) of the callers of the one implementation.
constexpr int kWindow = 2500;      // getFieldCSV of both servers' shared code, Server::Util
constexpr int kWindowLong = 7500;  // getFieldCSV_v2 (vantor's long answers)
// kelsid's own getFieldCSV, ';' form: its whole request buffer, so that every field of a request
// it takes is read whole
constexpr int kWindowKelsid = 9000;
constexpr int kWindowKelsidSep = 1000;  // kelsid's own getFieldCSV with a separator parameter
constexpr int kWindowLibVantor = 4990;  // libvantor GetFieldCSV (both forms)
constexpr int kWindowLibKelsid = 7990;  // libkelsid GetFieldCSV and GetFieldCSVExt

constexpr char kSeparator = ';';

// How one family of callers reads a field.
struct Rules {
    int bound;  // bytes of the source that may be read (a window or the caller's length)
    bool clearDestination;  // servers: dst is zeroed first; client libraries: left to the caller
    bool cutIsFailure;      // servers: a field cut to dstLen-1 bytes gives false; clients: true
};

// Rules of the servers (vantor, kelsid, Server::Util) with the given window.
constexpr Rules serverRules(int window) {
    return Rules{window, true, true};
}
// Rules of the client libraries (libvantor 4990, libkelsid 7990): a missing field leaves dst
// untouched, a field cut to fit still counts as found.
constexpr Rules clientRules(int window) {
    return Rules{window, false, false};
}

// Copies field n (from 1) of src, fields separated by sep, into dst (dstLen bytes, always
// terminated when written). Reads never pass src's terminator nor rules.bound. Result true when
// the field was found and ended before the bound (and, under cutIsFailure, fitted whole).
// n <= 0, dstLen <= 0 or a null pointer: false, dst untouched.
bool extract(int n, const char* src, char* dst, int dstLen, char sep, const Rules& rules);

}  // namespace FieldCsv

// vantor's field functions over the 2500-byte window (';' or the given separator).
bool getFieldCSV(int n, const char* src, char* dst, int dstLen);
bool getFieldCSV(int n, const char* src, char* dst, int dstLen, char sep);
// The same over the 7500-byte window.
bool getFieldCSV_v2(int n, const char* src, char* dst, int dstLen, char sep);
// The same over the first srcLen bytes (srcLen < 0: the length of the text); never past the
// terminator.
bool getFieldCSV_unbounded(int n, const char* src, int srcLen, char* dst, int dstLen);
bool getFieldCSV_unbounded(int n, const char* src, int srcLen, char* dst, int dstLen, char sep);

// *size = bytes needed to hold field n with its terminator (1 when the field is missing).
// n <= 0 or a null pointer: false, *size untouched.
bool getLenFieldCSV(int n, const char* src, int* size);
bool getLenFieldCSV(int n, const char* src, int* size, char sep);
