// Helpers of the client library tests: loading a library, its log files, stand-in processes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace clienttest {

// Fixed ports of the servers and the libraries' own result of a failed exchange.
constexpr int kVantorPort = 30101;
constexpr int kKelsidPort = 30000;
constexpr int kExchangeFailed = 1009;
// How long a fake server may take to record a connection that was made (a loaded machine);
// whether one was made at all is known at once (FakeCashServer::connectionAttempted).
constexpr int kConnectionWaitMs = 5000;

// A client library loaded from the build tree for the life of the object (fresh globals).
class LoadedLibrary {
  public:
    explicit LoadedLibrary(const std::string& name);  // "vantor" or "kelsid"
    ~LoadedLibrary();
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool loaded() const { return m_handle != nullptr; }
    std::string error() const { return m_error; }
    void* symbol(const char* name) const;
    template <typename F>
    F function(const char* name) const {
        return reinterpret_cast<F>(symbol(name));
    }

  private:
    void* m_handle = nullptr;
    std::string m_error;
};

// Today's date as "%Y%m%d" (local time).
std::string today();

// Content of a file in the working directory ("" when missing).
std::string homeText(const std::string& name);

// Today's day log of libvantor and of libkelsid ("" when missing).
std::string vantorLog();
std::string kelsidLog();

// Copies the stand-in server program to path (executable).
void installStandin(const std::string& path);

// Starts program as a child of the test; returns its id.
pid_t startChild(const std::string& program);

// Waits until the file exists (at most timeoutMs).
bool waitForFile(const std::string& path, int timeoutMs);

// Waits for the child to end (at most timeoutMs); true with its wait status.
bool waitChild(pid_t pid, int timeoutMs, int* status);

// True while the process exists and is no zombie.
bool alive(pid_t pid);

// Binds the member name of an operation table (a struct with a LoadedLibrary `lib`) to the
// library's export of that plain name (name is a declarator, so it takes no parentheses).
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define CLIENT_OP(name) decltype(&::name) name = lib.function<decltype(&::name)>(#name)

// Stands for the ticket in an expected request.
constexpr const char* kTicketMark = "<t>";

// The request a table row expects, checksum included: pattern with kTicketMark (when it has one)
// replaced by the ticket the call returned (returned), or, for a ticket it does not return
// (returned null), by the ten characters that the request sent carries there. ticketOk: whether
// that ticket is ten digits.
std::string expectedRequest(const std::string& pattern, const std::string& request,
                            const std::string* returned, bool* ticketOk);

// True when t is a ticket: ten decimal digits.
bool isTicket(const std::string& t);

// Caller-owned output buffers of one call, each prefilled with the same text (cut to fit).
class Outputs {
  public:
    Outputs(const std::vector<int>& sizes, const std::string& fill);
    char* operator[](size_t i) { return m_buffers[i].data(); }
    // The text of each buffer, up to its terminator.
    std::vector<std::string> texts() const;

  private:
    std::vector<std::vector<char>> m_buffers;
};

}  // namespace clienttest
