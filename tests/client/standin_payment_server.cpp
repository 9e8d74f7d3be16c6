// Stand-in for a server program in process-control tests: it marks its start and its
// termination signal in files beside its executable and otherwise waits.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A stray stand-in ends by itself after this many seconds.
constexpr unsigned kLifetimeSeconds = 120;

char g_termMarker[PATH_MAX + 32];

void touch(const char* name) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) ::close(fd);
}

void onTerm(int) {
    touch(g_termMarker);
    _exit(0);
}

std::string ownDirectory() {
    char exe[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return ".";
    std::string path(exe, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

}  // namespace

int main() {
    const std::string dir = ownDirectory();
    const int pid = static_cast<int>(::getpid());
    std::snprintf(g_termMarker, sizeof g_termMarker, "%s/sigterm.%d", dir.c_str(), pid);
    if (::access((dir + "/ignore_sigterm").c_str(), F_OK) == 0) {
        ::signal(SIGTERM, SIG_IGN);
    } else {
        struct sigaction action {};
        action.sa_handler = onTerm;
        ::sigaction(SIGTERM, &action, nullptr);
    }
    touch((dir + "/started." + std::to_string(pid)).c_str());
    ::alarm(kLifetimeSeconds);
    for (;;) ::pause();
}
