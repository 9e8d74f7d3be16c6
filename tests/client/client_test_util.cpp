// Helpers of the client library tests: loading a library, its log files, stand-in processes.
#include "client/client_test_util.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/cash_register.h"
#include "support/test_home.h"

namespace clienttest {

// The library is loaded as lib<name>.so from the build directory. RTLD_NOW resolves every symbol
// at load, so an unresolved one fails here, and RTLD_LOCAL keeps its symbols out of later lookups;
// on failure the dlerror text is kept for error().
LoadedLibrary::LoadedLibrary(const std::string& name) {
    const std::string file = testsupport::buildDir() + "/lib" + name + ".so";
    m_handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr) m_error = ::dlerror();
}

LoadedLibrary::~LoadedLibrary() {
    if (m_handle != nullptr) ::dlclose(m_handle);
}

// Gives null both when the library did not load and when the symbol is absent, so callers check a
// single value.
void* LoadedLibrary::symbol(const char* name) const {
    return m_handle != nullptr ? ::dlsym(m_handle, name) : nullptr;
}

// localtime_r fills a local struct rather than a shared one; "%Y%m%d" gives 8 characters, well
// within the 16-byte buffer.
std::string today() {
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char text[16] = {};
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

// A missing file gives empty text rather than a read error.
std::string homeText(const std::string& name) {
    const std::string file = testsupport::homeFile(name);
    return testsupport::fileExists(file) ? testsupport::readFile(file) : std::string();
}

std::string vantorLog() {
    return homeText(today() + "_MU_lib.txt");
}

std::string kelsidLog() {
    return homeText(today() + "_EMV_lib.txt");
}

// Parent directories are created first because copy_file fails without them; overwrite_existing
// lets a test install over an earlier copy, and chmod 0755 makes the copy runnable.
void installStandin(const std::string& path) {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(path).parent_path());
    fs::copy_file(testsupport::buildDir() + "/tests/standin_payment_server", path,
                  fs::copy_options::overwrite_existing);
    ::chmod(path.c_str(), 0755);
}

// In the child, execl replaces the process; _exit(127) is reached only when exec failed and skips
// the atexit handlers and static destructors inherited from the test. The parent gets the child's
// id, or -1 when fork fails.
pid_t startChild(const std::string& program) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The file is checked before the deadline, so a file that already exists gives true even with a
// timeout of 0; otherwise it polls every 10 ms.
bool waitForFile(const std::string& path, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!testsupport::fileExists(path)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// With WNOHANG, waitpid returns 0 while the child still runs; a negative result, such as no such
// child, ends the wait at once with false.
bool waitChild(pid_t pid, int timeoutMs, int* status) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const pid_t done = ::waitpid(pid, status, WNOHANG);
        if (done == pid) return true;
        if (done < 0 || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The state letter in /proc/<pid>/stat sits two characters after the closing parenthesis of the
// command name; rfind takes the last ')' because the name may contain one. A missing file gives
// empty text and so false.
bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

bool isTicket(const std::string& t) {
    constexpr size_t kTicketLength = 10;
    if (t.size() != kTicketLength) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    return true;
}

// With pattern "A<t>B", a null returned and request "A0123456789B", the ten characters at index 1
// of the request replace the mark. A request shorter than the mark's index gives empty text, which
// isTicket rejects; the checksum is added only after the replacement.
std::string expectedRequest(const std::string& pattern, const std::string& request,
                            const std::string* returned, bool* ticketOk) {
    constexpr size_t kTicketLength = 10;
    std::string expected = pattern;
    *ticketOk = true;
    const size_t at = expected.find(kTicketMark);
    if (at != std::string::npos) {
        const std::string ticket =
            returned != nullptr ? *returned
                                : request.substr(std::min(at, request.size()), kTicketLength);
        *ticketOk = isTicket(ticket);
        expected.replace(at, std::strlen(kTicketMark), ticket);
    }
    return testsupport::withChecksum(expected);
}

// Each buffer starts as size zero bytes, and at most size - 1 characters of fill are copied in, so
// a terminator always remains: size 4 with fill "ABCDEF" holds "ABC".
Outputs::Outputs(const std::vector<int>& sizes, const std::string& fill) {
    for (int size : sizes) {
        m_buffers.emplace_back(size, '\0');
        const size_t length = std::min(fill.size(), static_cast<size_t>(size - 1));
        std::memcpy(m_buffers.back().data(), fill.c_str(), length);
    }
}

// Each buffer is read up to its first zero byte, so anything the callee wrote past a terminator is
// not seen.
std::vector<std::string> Outputs::texts() const {
    std::vector<std::string> out;
    for (const auto& b : m_buffers) out.emplace_back(b.data());
    return out;
}

}  // namespace clienttest
