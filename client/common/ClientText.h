// Reply fields, hexadecimal decoding, the millisecond clock and the ticket of a request.
#pragma once

#include <cstddef>
#include <cstdint>

namespace client {

// Length of a ticket: ten decimal digits.
constexpr int kTicketLength = 10;

// The n-th (1-based) sep-separated field of src, searched within the first window characters
// (the core field access under the client libraries' rules). True with at most max - 1
// characters and a NUL in dst; false when n < 1 or the field does not exist (dst untouched) or
// when it reaches the window's end (dst then holds the part inside the window, cut to fit).
bool getField(int n, const char* src, char* dst, int max, char sep, int window);

// What answerFields gives for an answer that is not sound.
constexpr int kUnsoundAnswer = -1;

// The fields of an answer read whole up to the server's close, each closed by its ';': both
// servers close every answer with the checksum of what precedes it right after the ';' of its
// last field. 0 for the server's bare refusal "1011"; kUnsoundAnswer for anything else, which
// was cut or spoilt on its way (a cut that happens to end in the checksum of the rest ends inside
// a field, or after a field short of the last; a null answer is not sound either).
int answerFields(const char* answer);

// Whether an answer is sound (answerFields is not kUnsoundAnswer).
bool answerIsSound(const char* answer);

// What copyWholeField found.
enum class FieldCopy { Found, Missing, Cut };

// The n-th sep-separated field of the whole text src (no window), copied into dst (max bytes,
// terminated) only when it fits there whole: Cut leaves dst untouched, as Missing does. A null
// dst or max <= 0 only tells whether the field is there (Found or Missing).
FieldCopy copyWholeField(int n, const char* src, char* dst, int max, char sep);

// A caller's output for one field of a list: its buffer (null: the field is only required to be
// there), its size in bytes with the terminator, and whether a longer field is cut to fit it
// (a datum the server keeps wider than the caller's buffer) rather than refused.
struct Output {
    char* buffer;
    int size;
    bool cutsLonger = false;
};

// Fields first, first + 1, ... of the whole text src (sep-separated, no window) into outputs,
// one field each, in order, all or none: every field is checked before any is copied. Found
// when all were copied; Missing when a field is missing and Cut when one is longer than an
// output that does not cut it, both leaving every output untouched.
FieldCopy copyWholeFields(const char* src, char sep, int first, const Output* outputs,
                          std::size_t count);

// Decodes the hexadecimal text of field n of src (sep-separated, no window): each pair of digits
// becomes one byte of out (no terminator written), up to the field's end or the first character
// that is no digit. A missing field decodes nothing. False, out untouched, when more than room
// bytes would be written. A null out only checks the room.
bool decodeHexField(int n, const char* src, char sep, char* out, std::size_t room);

// Turns pairs of hexadecimal digits into bytes of out (no terminator written); upper-case digits
// are lowered in hex itself. Returns out, or a static empty text at the first character that
// is no hexadecimal digit (also the missing half of an odd-length text).
char* hexToBytes(char* hex, char* out);

// A zeroed text buffer of a fixed size on the heap, for the large working texts of a call,
// which must never sit on the caller's stack. An allocation that fails leaves it null.
class HeapText {
  public:
    explicit HeapText(std::size_t size);
    ~HeapText();
    HeapText(const HeapText&) = delete;
    HeapText& operator=(const HeapText&) = delete;

    char* data() const { return m_text; }
    std::size_t size() const { return m_text != nullptr ? m_size : 0; }
    explicit operator bool() const { return m_text != nullptr; }

  private:
    char* m_text;
    std::size_t m_size;
};

// Milliseconds since the epoch.
std::int64_t millisecondsNow();

// Draws the ticket of a request: the generator is seeded with the time in seconds and one draw
// is written as ten digits into out (exactly ten characters, no terminator).
void drawTicket(char* out);

}  // namespace client
