// A recording stand-in for a client library, loaded by a JNI bridge from the working directory
// in the bridge tests. Every entry of the bridge's wrapper table appends one line to
// "stub_calls.txt" beside the library: the entry's name and its arguments in order (numbers in
// decimal, texts as the entry receives them, the text already in an output buffer for outputs).
// Then it writes the outputs and returns the result that "stub_script.txt" gives for it:
//   Entry.ret=<int>        the result (0 when absent)
//   Entry.<k>=<text>       parameter k (from 1) receives the text and a terminator
//   Entry.<k>.raw=<text>   parameter k receives the text without terminator
// A text written as "*<count>:<c>" stands for count copies of the character c.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#if defined(RECORDING_VANTOR)
#include "jni/vantor/VantorWrapperTable.h"
#define RECORDING_TABLE PELVORIA_VANTOR_WRAPPERS
#else
#include "jni/kelsid/KelsidWrapperTable.h"
#define RECORDING_TABLE PELVORIA_KELSID_WRAPPERS
#endif

namespace {

std::string libraryDir() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&libraryDir), &info) == 0 || info.dli_fname == nullptr)
        return ".";
    std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::map<std::string, std::string> readScript() {
    std::map<std::string, std::string> script;
    std::ifstream in(libraryDir() + "/stub_script.txt", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) script[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return script;
}

std::string expand(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (text.size() < 3 || text[0] != '*' || colon == std::string::npos) return text;
    return std::string(std::strtoul(text.c_str() + 1, nullptr, 10), text[colon + 1]);
}

// Numbers through snprintf: std::to_string would give the library unique symbols, which keep it
// loaded after the bridge unloads it.
constexpr std::size_t kNumberSize = 32;
template <typename T>
std::string number(const char* format, T v) {
    char text[kNumberSize] = {};
    std::snprintf(text, sizeof text, format, v);
    return text;
}
[[maybe_unused]] std::string describe(int v) {
    return number("%d", v);
}
[[maybe_unused]] std::string describe(long v) {
    return number("%ld", v);
}
[[maybe_unused]] std::string describe(unsigned long v) {
    return number("%lu", v);
}
[[maybe_unused]] std::string describe(unsigned char v) {
    return number("%u", unsigned{v});
}
[[maybe_unused]] std::string describe(const char* v) {
    return v == nullptr ? "(null)" : v;
}

class Recorder {
  public:
    explicit Recorder(const char* entry) : entry_(entry), script_(readScript()) {}

    template <typename... Args>
    int operator()(Args... args) {
        const std::vector<std::string> texts = {describe(args)...};
        std::string line = entry_ + "(";
        for (std::size_t i = 0; i < texts.size(); ++i) line += (i == 0 ? "" : "|") + texts[i];
        std::ofstream(libraryDir() + "/stub_calls.txt", std::ios::app | std::ios::binary)
            << line << ")\n";
        int index = 0;
        (fill(++index, args), ...);
        const auto ret = script_.find(entry_ + ".ret");
        return ret == script_.end() ? 0 : std::atoi(ret->second.c_str());
    }

  private:
    template <typename T>
    void fill(int, T) {}
    void fill(int index, char* out) {
        const std::string key = entry_ + "." + number("%d", index);
        auto found = script_.find(key);
        if (found != script_.end()) {
            const std::string text = expand(found->second);
            std::memcpy(out, text.c_str(), text.size() + 1);
            return;
        }
        found = script_.find(key + ".raw");
        if (found == script_.end()) return;
        const std::string text = expand(found->second);
        // A ticket as the libraries write it: no terminator.
        std::memcpy(out, text.data(), text.size());  // NOLINT(bugprone-not-null-terminated-result)
    }

    std::string entry_;
    std::map<std::string, std::string> script_;
};

}  // namespace

// NOLINTBEGIN(bugprone-macro-parentheses): parameter and argument lists stand as they are
#define RECORDING_ENTRY(wrapper, entry, pointer, params, args)           \
    extern "C" __attribute__((visibility("default"))) int entry params { \
        return Recorder(#entry) args;                                    \
    }
RECORDING_TABLE(RECORDING_ENTRY)
// NOLINTEND(bugprone-macro-parentheses)
