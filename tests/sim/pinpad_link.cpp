// Byte links of the PIN pad emulator (see pinpad_link.h).
#include "sim/pinpad_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "pelvoria_config.h"

namespace pinpadsim {

namespace {

// Backlog passed to listen(): how many connections may wait to be taken before the driver's
// connect is held back or refused.
constexpr int kListenBacklog = 4;
// Upper bound on what one receive appends, because each receive does a single read into a buffer
// of this size.
constexpr std::size_t kReadChunk = 4096;
constexpr std::size_t kPtyNameSize = 128;
// Interval at which TcpLink::send looks again for a connection while it waits for the driver to
// connect.
constexpr int kConnectionPollMs = 5;
// The mode passed to mkdir; the process umask still removes bits from it.
constexpr mode_t kDirectoryMode = 0777;

using Clock = std::chrono::steady_clock;

// True only when poll reports POLLIN; a hang-up alone gives false. waitMs 0 only checks; a
// negative waitMs waits without limit.
bool readable(int fd, int waitMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN) != 0;
}

// Clamped at 0 so that a passed deadline makes poll return at once; a negative value would make
// poll wait without limit.
int msLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Writes all bytes to a non-blocking descriptor, waiting for room until the deadline.
bool writeAll(int fd, bool socket, const std::string& bytes, Clock::time_point deadline) {
    // Short writes advance `done`, and the loop writes again from there until every byte is taken.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const char* from = bytes.data() + done;
        std::size_t left = bytes.size() - done;
        // MSG_NOSIGNAL makes a peer that has gone away show up as an error instead of SIGPIPE; the
        // pseudo-terminal master goes through plain write().
        ssize_t n = socket ? ::send(fd, from, left, MSG_NOSIGNAL) : ::write(fd, from, left);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // A full buffer or an interrupted call is waited out; any other error ends the write with
        // false.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        pollfd p{fd, POLLOUT, 0};
        // poll returns 0 once the deadline has passed, for example with 0 ms left and no room. An
        // error or hang-up wakes the poll, and the next write then reports it.
        if (::poll(&p, 1, msLeft(deadline)) <= 0) return false;
    }
    return true;
}

// Adds O_NONBLOCK and keeps the other status flags. Failures of fcntl are ignored.
void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Creates each prefix that ends before a '/', and then the whole path; mkdir errors such as an
// existing directory are ignored. Example "/a/b": i=2 creates "/a" and i=4 creates "/a/b";
// starting at 1 skips the empty prefix of the leading '/'.
void makeDirectories(const std::string& dir) {
    for (std::size_t i = 1; i <= dir.size(); ++i) {
        if (i == dir.size() || dir[i] == '/') ::mkdir(dir.substr(0, i).c_str(), kDirectoryMode);
    }
}

// A loopback listener with at most one active connection. active_ is guarded by mutex_ because
// send may run on another thread while receive takes and drops connections.
class TcpLink : public Link {
  public:
    // When wanted is 0 the kernel picks the port, and the constructor reads it back into port_
    // through getsockname.
    explicit TcpLink(unsigned wanted) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0) throw std::runtime_error("PIN pad emulator: no socket");
        int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(wanted));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, kListenBacklog) != 0) {
            ::close(listener_);
            throw std::runtime_error("PIN pad emulator: cannot listen on port " +
                                     std::to_string(wanted));
        }
        // Non-blocking, so accept4 after a poll returns -1 instead of blocking when the pending
        // connection has already gone.
        setNonBlocking(listener_);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }

    // Closes under the lock so that a send still in progress finishes before its descriptor goes
    // away.
    ~TcpLink() override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (active_ >= 0) ::close(active_);
        ::close(listener_);
    }

    // Polls the listener and the connection together, for at most waitMs; with no connection only
    // the listener is polled.
    void receive(std::string& into, int waitMs) override {
        int fd = activeFd();
        pollfd p[2] = {{listener_, POLLIN, 0}, {fd, POLLIN, 0}};
        if (::poll(p, fd >= 0 ? 2 : 1, waitMs) <= 0) return;
        // POLLHUP and POLLERR also lead into readFrom, where recv returns 0 or an error and the
        // connection is dropped.
        if (fd >= 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) readFrom(fd, into);
        // Taking the connection second keeps fd valid for readFrom, since takeConnection closes
        // the previous descriptor.
        if ((p[0].revents & POLLIN) != 0) takeConnection();
    }

    // The deadline covers both waiting for a connection and writing. Example: waitMs 100 and a
    // connection after 60 ms leave writeAll about 40 ms.
    bool send(const std::string& bytes, int waitMs) override {
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
        while (activeFd() < 0) {
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(kConnectionPollMs));
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // active_ is checked again under the lock because receive may have dropped the connection
        // after activeFd() looked. While the write lasts, replaceActive waits on the lock.
        return active_ >= 0 && writeAll(active_, true, bytes, deadline);
    }

    // Only the connection closes; the listener stays open, so the driver may connect again.
    void hangUp() override { replaceActive(-1); }

    unsigned port() const override { return port_; }
    int connections() const override { return connections_.load(); }

  private:
    // A snapshot of the descriptor; it may be replaced as soon as the lock is released.
    int activeFd() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return active_;
    }

    // Closes the previous connection, if any; passing -1 only drops it.
    void replaceActive(int fd) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (active_ >= 0) ::close(active_);
        active_ = fd;
    }

    void readFrom(int fd, std::string& into) {
        char buf[kReadChunk];
        // A return of 0 means the driver closed its end in order.
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) {
            into.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            replaceActive(-1);  // the driver closed the connection
        }
    }

    // The accepted socket is already non-blocking and close-on-exec. A failed accept, for example
    // when the connection vanished, leaves the current one in place.
    void takeConnection() {
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // pieces leave as sent
        replaceActive(fd);
        // Counted only after a successful accept, so connections() counts accepted connections,
        // not failed attempts.
        ++connections_;
    }

    int listener_ = -1;
    unsigned port_ = 0;
    mutable std::mutex mutex_;
    int active_ = -1;
    // Atomic so that connections() can read it without taking mutex_.
    std::atomic<int> connections_{0};
};

// The emulator reads and writes the master; the slave stays open here and is reached by the driver
// through the symlink at path_.
class PtyLink : public Link {
  public:
    // The name may not contain '/', so the link is always created directly inside the device
    // directory.
    explicit PtyLink(const std::string& deviceName)
        : path_(std::string(PELVORIA_DEV_DIR_PATH) + "/" + deviceName) {
        if (deviceName.empty() || deviceName.find('/') != std::string::npos) {
            throw std::invalid_argument("PIN pad emulator: bad device name " + deviceName);
        }
        char slaveName[kPtyNameSize] = "";
        if (::openpty(&master_, &slave_, slaveName, nullptr, nullptr) != 0) {
            throw std::runtime_error("PIN pad emulator: no pseudo-terminal");
        }
        // Set on the master before the link exists, so the driver never sees the line in cooked
        // mode.
        makeRaw();
        setNonBlocking(master_);
        makeDirectories(PELVORIA_DEV_DIR_PATH);
        ::unlink(path_.c_str());
        // The link points at the slave's name as openpty reported it.
        if (::symlink(slaveName, path_.c_str()) != 0) {
            // The destructor does not run when a constructor throws, so both descriptors are
            // closed here.
            closeAll();
            throw std::runtime_error("PIN pad emulator: cannot link " + path_);
        }
    }

    // Removes the link and closes both sides; hangUp does nothing if that was already done.
    ~PtyLink() override { hangUp(); }

    void receive(std::string& into, int waitMs) override {
        int fd = masterFd();
        if (fd < 0 || !readable(fd, waitMs)) {
            // Once hung up, the call still takes waitMs, so a caller that loops on receive does
            // not spin.
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
            return;
        }
        char buf[kReadChunk];
        // Read errors are ignored and leave `into` unchanged.
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) into.append(buf, static_cast<std::size_t>(n));
    }

    bool send(const std::string& bytes, int waitMs) override {
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
        // Holding the lock while writing keeps hangUp from closing the master in the middle of a
        // write; after hangUp this returns false.
        std::lock_guard<std::mutex> lock(mutex_);
        return master_ >= 0 && writeAll(master_, false, bytes, deadline);
    }

    void hangUp() override {
        std::lock_guard<std::mutex> lock(mutex_);
        // A second call returns here, so hangUp and the destructor may both run.
        if (master_ < 0) return;
        ::unlink(path_.c_str());
        closeAll();
    }

    std::string devicePath() const override { return path_; }

  private:
    // Raw line settings of the pair (the master's settings are the slave's): no echo, no
    // translation, no signals, 8 bits, so that bytes pass unchanged before the driver sets
    // the line itself.
    void makeRaw() {
        // tcgetattr fills t first, so cfmakeraw changes only the raw-mode flags and keeps the rest
        // of the line settings.
        termios t{};
        ::tcgetattr(master_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master_, TCSANOW, &t);
    }

    int masterFd() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return master_;
    }

    // Resets both descriptors to -1, which makes send, receive and hangUp treat the pair as
    // closed. hangUp calls it under mutex_, and the constructor calls it before the object is
    // shared.
    void closeAll() {
        ::close(master_);
        ::close(slave_);
        master_ = -1;
        slave_ = -1;
    }

    std::string path_;
    mutable std::mutex mutex_;
    int master_ = -1;
    int slave_ = -1;
};

}  // namespace

// Exceptions from the constructor, such as a port already in use, reach the caller.
std::unique_ptr<Link> listenTcp(unsigned port) {
    return std::make_unique<TcpLink>(port);
}

std::unique_ptr<Link> openPty(const std::string& deviceName) {
    return std::make_unique<PtyLink>(deviceName);
}

}  // namespace pinpadsim
