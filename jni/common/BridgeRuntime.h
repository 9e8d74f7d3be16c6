// The runtime both JNI bridges share: the bridge's identity (working directory, client library,
// version, day log), the day log itself and the per-call binding of one client-library entry.
#pragma once

#include <dlfcn.h>

#include <cstdarg>
#include <cstddef>
#include <cstdio>

// Names a bridge makes visible to the virtual machine and to native hosts; everything else of a
// bridge is hidden.
#define PELVORIA_BRIDGE_EXPORT __attribute__((visibility("default")))

namespace bridge {

constexpr std::size_t kLibraryPathSize = 200;
constexpr std::size_t kFailureTextSize = 1000;

// What tells one bridge from the other: the exported data it reads at every call and the names
// of its day log.
struct BridgeProfile {
    const char* workDir;        // the exported pathJNI
    const char* libraryName;    // the exported LIB_RICARICA or LIB_EMV
    const char* version;        // the exported versione
    const char* logSuffix;      // "_MU_libJNI.txt" or "_EMV_libJNI.txt"
    std::size_t versionBuffer;  // buffer of the "lib_v%s " piece
};

// Appends one line to the bridge's day log: a line feed, the time stamp with milliseconds, the
// version piece, the text with every card number masked. A file that cannot be opened loses
// the line and nothing else.
void appendLog(const BridgeProfile& profile, const char* text);

// Formats the line whole, masks it, cuts it to a buffer of size bytes and appends it: a cut
// through a card number never leaves digits of it in clear.
void appendLogf(const BridgeProfile& profile, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void appendLogv(const BridgeProfile& profile, std::size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// The client library of the bridge, loaded for one call; null with the failure logged.
void* loadClientLibrary(const BridgeProfile& profile);

// Looks entry up in the library just loaded: its address, or null with the failure logged and
// the library unloaded.
void* bindEntry(const BridgeProfile& profile, void* library, const char* entry);

// One wrapper of a bridge's table: loads the client library, binds the entry into the wrapper's
// exported pointer, calls the address of this binding with the wrapper's arguments and unloads
// the library. -1 when the library or the entry cannot be bound.
template <typename... Args>
class EntryCall {
  public:
    using Function = int (*)(Args...);
    EntryCall(const BridgeProfile& profile, const char* entry, Function* slot)
        : profile_(profile), entry_(entry), slot_(slot) {}

    int operator()(Args... args) const {
        void* library = loadClientLibrary(profile_);
        if (library == nullptr) return -1;
        void* address = bindEntry(profile_, library, entry_);
        if (address == nullptr) return -1;
        const Function function = reinterpret_cast<Function>(address);
        *slot_ = function;
        const int result = function(args...);
        dlclose(library);
        return result;
    }

  private:
    const BridgeProfile& profile_;
    const char* entry_;
    Function* slot_;
};

template <typename... Args>
EntryCall<Args...> entryCall(const BridgeProfile& profile, const char* entry,
                             int (**slot)(Args...)) {
    return EntryCall<Args...>(profile, entry, slot);
}

}  // namespace bridge

// Defines, for one row of a wrapper table, the exported pointer and the exported wrapper that
// binds the row's entry at every call (the table's row macro is (wrapper, entry, pointer,
// parameters, arguments)).
// The parameters and arguments are parenthesised lists and stand as they are.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define PELVORIA_DEFINE_WRAPPER(profile, wrapper, entry, pointer, params, args) \
    extern "C" {                                                                \
    PELVORIA_BRIDGE_EXPORT int(*pointer) params = nullptr;                      \
    PELVORIA_BRIDGE_EXPORT int wrapper params {                                 \
        return bridge::entryCall(profile, #entry, &pointer) args;               \
    }                                                                           \
    }
// NOLINTEND(bugprone-macro-parentheses)
