// Blocking IPv4 TCP socket of the client libraries, with its own INI debug switch and log.
#include "client/common/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/MaskedText.h"
#include "client/common/ClientConsole.h"
#include "client/common/ClientIni.h"
#include "client/common/ClientLog.h"
#include "client/common/ClientText.h"

namespace {

// Size of a socket log text and of a message log line.
constexpr int kLogTextSize = 100;
constexpr int kMessageLineSize = 8000;
constexpr int kDebugMax = 3;
constexpr int kDebugBufferSize = 10;

// Completes a connect that a signal interrupted; true when the connection was made.
bool finishInterruptedConnect(int fd) {
    // After EINTR the connection goes on in the background, and a second connect would not wait
    // for it. Writability is awaited without a timeout, and SO_ERROR then gives the result.
    struct pollfd p = {fd, POLLOUT, 0};
    int rc;
    do rc = ::poll(&p, 1, -1);
    while (rc < 0 && errno == EINTR);
    if (rc <= 0) return false;
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

// Waits until fd has bytes to read or its peer closed; false after timeoutMs without either.
bool waitReadable(int fd, int timeoutMs) {
    struct pollfd p = {fd, POLLIN, 0};
    int rc;
    do rc = ::poll(&p, 1, timeoutMs);
    while (rc < 0 && errno == EINTR);
    // A timeout or a poll error gives false. A hang-up or error on the socket also wakes poll, and
    // the following recv then reports it.
    return rc > 0;
}

}  // namespace

Socket::Socket(const client::ClientProfile& profile, const char* dir)
    : m_profile(profile), m_dir(dir) {
    // A failed read leaves m_debug at 0, so socket logging stays off.
    leggiIni();
}

Socket::~Socket() {
    if (is_valid()) ::close(m_sock);
}

bool Socket::create() {
    logPid("Create PID:%d");
    // SO_REUSEADDR lets bind take a port that still has connections in TIME_WAIT. When setsockopt
    // fails the descriptor stays open, and the destructor closes it.
    m_sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (!is_valid()) return false;
    const int on = 1;
    return ::setsockopt(m_sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

bool Socket::connect(const std::string& host, int port) {
    logPid("Connect. PID:%d");
    if (!is_valid()) return false;
    m_addr.sin_family = AF_INET;
    m_addr.sin_port = htons(static_cast<uint16_t>(port));
    // A host text that is no numeric address leaves 0.0.0.0, which reaches the local host.
    const int converted = ::inet_pton(AF_INET, host.c_str(), &m_addr.sin_addr);
    if (converted < 0 && errno == EAFNOSUPPORT) return false;
    if (::connect(m_sock, reinterpret_cast<const sockaddr*>(&m_addr), sizeof m_addr) == 0)
        return true;
    // Any other failure returns false with the socket still open.
    return errno == EINTR && finishInterruptedConnect(m_sock);
}

bool Socket::send(const std::string& text) const {
    logPid("Send. PID:%d");
    // logMessage also requires DEBUG, so message lines need both switches.
    if (m_profile.socketLogsMessages)
        logMessage("[Socket::send - Line 157 PID %d] Sending Message to local server: ",
                   text.c_str());
    size_t sent = 0;
    while (sent < text.size()) {
        // send may write only part of the text, so the loop goes on from the offset. MSG_NOSIGNAL
        // makes a closed peer give EPIPE instead of a SIGPIPE that would end the process. An empty
        // text sends nothing and gives true.
        const ssize_t n = ::send(m_sock, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

int Socket::recv(std::string& text) const {
    logPid("Recv. PID:%d");
    text.clear();
    // One byte beyond MAXRECV stays zero, so the text is terminated. text stops at the first NUL
    // byte, so the count returned can exceed text.size().
    char buffer[MAXRECV + 1] = {};
    ssize_t status;
    do status = ::recv(m_sock, buffer, MAXRECV, 0);
    while (status < 0 && errno == EINTR);
    if (status < 0) {
        // A failed receive is reported even without message logging, on the console.
        logReceiveError(errno);
        return 0;
    }
    if (status == 0) {
        logClosed();
        return 0;
    }
    text = buffer;
    logAnswer(buffer);
    return static_cast<int>(status);
}

AnswerEnd Socket::recvAnswer(char* out, std::size_t size, int gapMs, std::size_t* length) const {
    logPid("Recv. PID:%d");
    std::size_t got = 0;
    AnswerEnd end = AnswerEnd::Whole;
    // Once the answer has begun, all of it must be in within gapMs: a peer that trickles it
    // a byte at a time cannot hold the caller longer than that.
    std::int64_t deadline = 0;
    for (;;) {
        if (got > 0) {
            const std::int64_t left = deadline - client::millisecondsNow();
            if (left <= 0 || !waitReadable(m_sock, static_cast<int>(left))) {
                end = AnswerEnd::Stalled;
                break;
            }
        }
        // A full buffer still reads one byte: the close tells a whole answer from a long one.
        char spare = 0;
        // A byte is read into the buffer only while one more byte and the terminator still fit.
        // With size 10 the bytes fill out[0..8]; after that, reads go to spare, where a byte means
        // TooLong and a close means Whole.
        char* into = got + 1 < size ? out + got : &spare;
        const std::size_t room = got + 1 < size ? size - 1 - got : 1;
        ssize_t status;
        do status = ::recv(m_sock, into, room, 0);
        while (status < 0 && errno == EINTR);
        if (status < 0) {
            logReceiveError(errno);
            end = got == 0 ? AnswerEnd::Nothing : AnswerEnd::Broken;
            break;
        }
        if (status == 0) {
            if (got == 0) logClosed();
            end = got == 0 ? AnswerEnd::Nothing : AnswerEnd::Whole;
            break;
        }
        if (into == &spare) {
            end = AnswerEnd::TooLong;
            break;
        }
        // The gap is counted from the first bytes: with gapMs 2000 and a first read at time t, the
        // close must come before t + 2000.
        if (got == 0) deadline = client::millisecondsNow() + gapMs;
        got += static_cast<std::size_t>(status);
    }
    // got never exceeds size - 1, so the terminator always fits; with size 0 nothing is written.
    // length counts every byte, including any NUL inside.
    if (size > 0) out[got < size ? got : size - 1] = '\0';
    if (length != nullptr) *length = got;
    if (got > 0) logAnswer(out);
    return end;
}

void Socket::logMessage(const char* headFormat, const char* text) const {
    if (m_debug != 1) return;
    char head[kLogTextSize];
    // headFormat carries one %d, which gets the process id.
    std::snprintf(head, sizeof head, headFormat, static_cast<int>(getpid()));
    // The line is cut to kMessageLineSize - 1 characters, as a fixed line buffer would cut it,
    // after the masking; it is built on the heap, never on the caller's stack.
    const std::string line =
        CardMask::maskedLine(kMessageLineSize - 1, "%s%s", head, text != nullptr ? text : "");
    logga(line.c_str());
}

void Socket::logReceiveError(int error) const {
    char line[kLogTextSize];
    std::snprintf(line, sizeof line, "status == -1   errno == %d   in Socket::recv\n", error);
    // With message logging on, the error goes to the log, which writes only when DEBUG is on;
    // otherwise it goes to the console.
    if (m_profile.socketLogsMessages) {
        logga(line);
    } else {
        client::console("%s", line);
    }
}

void Socket::logClosed() const {
    if (!m_profile.socketLogsMessages) return;
    char line[kLogTextSize];
    std::snprintf(line, sizeof line, "[PID %d] Connection closed with local server.",
                  static_cast<int>(getpid()));
    logga(line);
}

void Socket::logAnswer(const char* answer) const {
    if (!m_profile.socketLogsMessages) return;
    logMessage("[Socket::recv - Line 206, PID %d] Message Received from local server: ", answer);
}

bool Socket::bind(int port) {
    logPid("Bind. PID:%d");
    if (!is_valid()) return false;
    m_addr.sin_family = AF_INET;
    // bind and connect share m_addr; bind listens on every local interface.
    m_addr.sin_addr.s_addr = htonl(INADDR_ANY);
    m_addr.sin_port = htons(static_cast<uint16_t>(port));
    return ::bind(m_sock, reinterpret_cast<const sockaddr*>(&m_addr), sizeof m_addr) == 0;
}

bool Socket::listen() const {
    logPid("Listen. PID:%d");
    if (!is_valid()) return false;
    return ::listen(m_sock, MAXCONNECTIONS) == 0;
}

bool Socket::accept(Socket& other) const {
    logPid("Accept. PID:%d");
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    logPid("AddrLen. PID:%d");
    // An earlier descriptor of other is closed and replaced; a failed accept leaves other invalid.
    // True only for a descriptor above 0.
    const int fd = ::accept4(m_sock, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    char text[kLogTextSize];
    std::snprintf(text, sizeof text, "End ::accept. ret:%d PID:%d", fd, static_cast<int>(getpid()));
    logga(text);
    if (other.is_valid()) ::close(other.m_sock);
    other.m_sock = fd < 0 ? -1 : fd;
    return fd > 0;
}

int Socket::set_non_blocking(bool on) {
    logPid("Non block. PID:%d");
    const int options = ::fcntl(m_sock, F_GETFL);
    if (options < 0) return options;
    // Only O_NONBLOCK changes; the other status flags are kept. The result is fcntl's: -1 on
    // failure.
    return ::fcntl(m_sock, F_SETFL, on ? (options | O_NONBLOCK) : (options & ~O_NONBLOCK));
}

bool Socket::leggiIni() {
    // Only a successful read is remembered, so a failed one is tried again on the next call.
    if (m_iniRead == 1) return true;
    char text[client::kIniLimit + 1];
    char fileName[2 * client::kPathSize] = {};
    if (!client::readIniText(m_profile, m_dir, text, fileName, sizeof fileName)) {
        client::console(m_profile.socketIniUnusableFormat, fileName);
        return false;
    }
    char debug[kDebugBufferSize] = {};
    if (client::scanKeyValue(text, "DEBUG", debug, kDebugMax) != client::kKeyFound) {
        client::console("%s", m_profile.socketDebugMissingText);
        return false;
    }
    // Only the first character counts: Y or y turns logging on, anything else turns it off.
    m_debug = (debug[0] == 'Y' || debug[0] == 'y') ? 1 : 0;
    m_iniRead = 1;
    return true;
}

void Socket::logga(const char* text) const {
    if (m_debug != 1) return;
    char fileName[client::kLogNameSize] = {};
    // Each line opens the log by name; a name that cannot be built drops the line without notice.
    if (!logFileName(fileName, sizeof fileName)) return;
    client::appendLogLine(fileName, "", text);
}

void Socket::logPid(const char* format) const {
    if (m_debug != 1) return;
    char text[kLogTextSize];
    std::snprintf(text, sizeof text, format, static_cast<int>(getpid()));
    logga(text);
}

bool Socket::logFileName(char* out, int outSize) const {
    // A fixed log name in the profile wins over the name dayLogFileName builds.
    if (m_profile.socketLogName != nullptr)
        return client::joinPath(m_dir, m_profile.socketLogName, out, outSize);
    return client::dayLogFileName(m_profile, m_dir, out, outSize);
}
