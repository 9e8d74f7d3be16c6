// Text functions over fixed character buffers shared by the servers: search, in-place
// replacement, substring copy, date/time stamps and integer text.
#pragma once

// Largest texts the in-place replacements accept and produce (their callers' buffers hold one
// byte more).
constexpr int kPelReplaceLimit = 4999;  // PelReplace_v2: 5000-byte buffers
constexpr int kReplaceLimit = 7999;     // replace (and Server::Util::replace): 8000-byte buffers

// 1 when pattern occurs in text, else 0.
int contains(const char* text, const char* pattern);

// Replaces in place every occurrence of from by to, left to right, without overlap; inserted
// text is not searched again. Result 1. A text longer than the limit, a result that would be
// longer than the limit, or an empty from: result 0, buf unchanged.
int PelReplace_v2(char* buf, const char* from, const char* to);
int replace(char* buf, const char* from, const char* to);
// The same with the caller's limit in characters (its buffer holds limit + 1 bytes; at most
// kReplaceLimit, else result 0).
int replaceWithin(char* buf, int limit, const char* from, const char* to);

// In the text held in the first len bytes of buf, replaces the first ch by repl; when there is
// none, puts '#' in front of the text. The result never exceeds len - 1 characters: a text
// that fills them loses its last character to the '#'.
void findPipeCentroServiziandReplace(char* buf, int len, char ch, char repl);

// Copies count bytes src[start] .. src[start+count-1] into dst and terminates it (the copy does
// not stop at a terminator in src). count <= 0 or start < 0: empty dst.
void Mid(char* dst, const char* src, int start, int count);

// Current local time: date "YYYYMMDD" (8 bytes) and time "HHMMSS" (6 bytes), both without
// terminator; ms = milliseconds "%03lu" with terminator (4 bytes).
void getDataOra(char* date, char* timeOfDay, char* ms);
void getDataOra(char* date, char* timeOfDay);

// Integer text: base 16 as "%x"; bases 2 to 36 as digits written '0' + digit value, most
// significant first, with '-' in front of a negative value. Any other base gives "". Returns buf.
char* itoa(int value, char* buf, int base);
