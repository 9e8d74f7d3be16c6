// Stand-in for a server program in process-control tests: it marks its start and its
// termination signal in files beside its executable, writes what it inherited (blocked and
// ignored signals, open descriptors, session) and otherwise waits.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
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

// "SigBlk:" and "SigIgn:" lines of /proc/self/status, then "fd <n>" per open descriptor,
// then "session <sid> pid <pid>", into path; written before the stand-in sets anything up.
void writeInherited(const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) return;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::strncmp(line, "SigBlk:", 7) == 0 || std::strncmp(line, "SigIgn:", 7) == 0)
                std::fputs(line, out);
        }
        std::fclose(status);
    }
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(fds);
        while (const dirent* e = ::readdir(fds)) {
            if (e->d_name[0] == '.') continue;
            const int fd = std::atoi(e->d_name);
            if (fd != own && fd != ::fileno(out)) std::fprintf(out, "fd %d\n", fd);
        }
        ::closedir(fds);
    }
    std::fprintf(out, "session %d pid %d\n", static_cast<int>(::getsid(0)),
                 static_cast<int>(::getpid()));
    std::fclose(out);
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
    writeInherited(dir + "/inherited." + std::to_string(pid));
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
