// Utility text, time, conversion and version functions (see UtilityText.h).
#include "base/UtilityText.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "base/Version.h"
#include "base/funzioni.h"

namespace Utility {

namespace {

// Separator used by the one-argument buildCsv.
constexpr char kDefaultSeparator = ';';
// Prefix that getLibVersionVasFormat puts in front of the version text, so a version "1.2" becomes
// "L1.2".
constexpr char kVasVersionPrefix = 'L';

// Negates the header's IsNotSpace, so the trim functions use the same std::isspace test, done on
// the byte as unsigned char.
struct IsSpace {
    bool operator()(char c) const { return !IsNotSpace()(c); }
};

}  // namespace

// The leading :: is needed because, inside namespace Utility, an unqualified Mid would call this
// function itself.
void Mid(char* dst, const char* src, int start, int count) {
    ::Mid(dst, src, start, count);
}

// Each getline stops at a separator. For "a;;b;" it reads "a", "" and "b", and the next read finds
// only end of text and fails, so no empty last field follows.
std::vector<std::string> splitCSV(const std::string& text, char sep) {
    std::vector<std::string> fields;
    std::istringstream in(text);
    std::string field;
    while (std::getline(in, field, sep)) fields.push_back(field);
    return fields;
}

// A separator goes before every item but the first: {"x","y"} gives "x;y" and {} gives "".
// {"a",""} gives "a;", which splitCSV reads back as {"a"} alone.
std::string buildCsv(char sep, const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += sep;
        out += items[i];
    }
    return out;
}

std::string buildCsv(const std::vector<std::string>& items) {
    return buildCsv(kDefaultSeparator, items);
}

// The first non-space from the front. A text of spaces only gives end(), and so an empty string.
std::string ltrim(const std::string& text) {
    return std::string(Utility::find_if_not(text.begin(), text.end(), IsSpace()), text.end());
}

// base() of the reverse hit points one past the last non-space, so that character is kept. A text
// of spaces only gives begin(), and so an empty string.
std::string rtrim(const std::string& text) {
    return std::string(text.begin(),
                       Utility::find_if_not_reverse(text.rbegin(), text.rend(), IsSpace()).base());
}

std::string trim(const std::string& text) {
    return rtrim(ltrim(text));
}

// The tail is cut first and the front is then searched afresh. "\r\nab\n" becomes "ab", while
// inner line ends and spaces stay.
void trimNewlinesAndCarriageReturns(std::string& text) {
    auto end =
        Utility::find_if_not_reverse(text.rbegin(), text.rend(), IsNewlineOrCarriageReturn());
    text.erase(end.base(), text.end());
    text.erase(text.begin(),
               Utility::find_if_not(text.begin(), text.end(), IsNewlineOrCarriageReturn()));
}

std::string toUpperCase(const std::string& text) {
    std::string out(text);
    // The unsigned char cast keeps bytes above 127 from reaching toupper as negative values.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// "YYYYMMDD HHMMSS" takes 15 characters plus the terminator, well within the 32 bytes. localtime_r
// fills a local tm.
std::string getDateTime() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d %H%M%S", &tm);
    return stamp;
}

void Sleep(int ms) {
    // Zero or negative durations return at once.
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string boolToString(bool b) {
    return b ? "true" : "false";
}

std::string to_string(int n) {
    return std::to_string(n);
}

// The caller's errno is saved and put back, and it is cleared before strtol so that ERANGE surely
// comes from this call. strtol skips leading blanks, so " 12x" gives 12 with pos 3, while "", "  "
// or "x" leave end at start and throw.
long stol(const std::string& text, std::size_t* pos, int base) {
    const char* start = text.c_str();
    char* end = nullptr;
    const int savedErrno = errno;
    errno = 0;
    const long value = std::strtol(start, &end, base);
    const int convErrno = errno;
    errno = savedErrno;
    if (end == start) throw std::invalid_argument("custom_stol: no conversion could be performed");
    if (convErrno == ERANGE) throw std::out_of_range("custom_stol: out of range");
    if (pos != nullptr) *pos = static_cast<std::size_t>(end - start);
    return value;
}

// char + std::string yields a string, so the prefix is simply joined to the front.
std::string getLibVersionVasFormat() {
    return kVasVersionPrefix + std::string(VER_TXT);
}

bool isLibVersionCorrectFormat() {
    return isLibVersionCorrectFormat(VER_TXT);
}

// An empty text passes, and points may stand anywhere, so ".." passes too, while "1.2a" fails.
bool isLibVersionCorrectFormat(const std::string& version) {
    for (char c : version) {
        if (c != '.' && !std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::string getLibVersionOnlyDigits() {
    return getLibVersionOnlyDigits(VER_TXT);
}

// Only points are dropped: "1.2.3" gives "123".
std::string getLibVersionOnlyDigits(const std::string& version) {
    std::string digits;
    for (char c : version) {
        if (c != '.') digits += c;
    }
    return digits;
}

// strtoll stops at the first non-digit and gives 0 when nothing converts. "3000000000" is held at
// INT_MAX, and even values past the long long range arrive at its limits and are clamped.
int leadingInt32(const std::string& text) {
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace Utility
