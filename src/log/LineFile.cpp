// Appending whole records to a log file, undoing short writes, reporting failures once.
#include "log/LineFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>

namespace Log {

namespace {

constexpr mode_t DIR_MODE = 0777;
constexpr mode_t FILE_MODE = 0666;
constexpr char OPEN_FAILED[] = "Error creating the file. path is ";
constexpr char WRITE_FAILED[] = "Error writing the file. path is ";

// One append at a time in the process, and the paths whose failure was already reported.
std::mutex& appendMutex() {
    static std::mutex mutex;
    return mutex;
}
std::set<std::string>& reportedPaths() {
    static std::set<std::string> paths;
    return paths;
}

int openForAppend(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, FILE_MODE);
}

// Writes as much of data as the descriptor takes, retrying short writes; the bytes written.
std::size_t writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// Cuts the file back to where the written bytes of a record began (the append offset is at
// their end).
void undoPartial(int fd, std::size_t written) {
    if (written == 0) return;
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end < static_cast<off_t>(written)) return;
    (void)::ftruncate(fd, end - static_cast<off_t>(written));
}

// The first failure of path in the process: one message in one write on stderr. Called with
// the append mutex held.
void reportOnce(const char* what, const std::string& path) {
    if (!reportedPaths().insert(path).second) return;
    const std::string message = what + path + "\n";
    (void)::write(STDERR_FILENO, message.data(), message.size());
}

}  // namespace

void makeParentDirectories(const std::string& path) {
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i] == '/' || path[i] == '\\') ::mkdir(path.substr(0, i).c_str(), DIR_MODE);
    }
}

Appended appendAtOnce(const std::string& record, const std::string& path) {
    const int fd = openForAppend(path);
    if (fd < 0) return Appended::NotOpened;
    // Lines and newlines go out together, so records of two writers never interleave.
    const std::size_t written = writeAll(fd, record);
    const bool whole = written == record.size();
    if (!whole) undoPartial(fd, written);
    ::close(fd);
    return whole ? Appended::Whole : Appended::Short;
}

bool appendWholeRecord(const std::string& record, const std::string& path) {
    std::lock_guard<std::mutex> lock(appendMutex());
    // An existing log is never emptied; a directory removed while the program runs is made
    // again.
    Appended appended = appendAtOnce(record, path);
    if (appended == Appended::NotOpened && errno == ENOENT) {
        makeParentDirectories(path);
        appended = appendAtOnce(record, path);
    }
    if (appended == Appended::NotOpened) reportOnce(OPEN_FAILED, path);
    if (appended == Appended::Short) reportOnce(WRITE_FAILED, path);
    return appended == Appended::Whole;
}

}  // namespace Log
