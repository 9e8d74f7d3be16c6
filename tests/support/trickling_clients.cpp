// Clients that trickle never-ending requests (see trickling_clients.h).
#include "support/trickling_clients.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "support/cash_register.h"

namespace testsupport {

namespace {

// The head of a state query, then 'x' for ever, one byte at a time: never a whole request (no
// checksum digit follows a ';').
constexpr char kHead[] = "ECR;0001;GST;";
constexpr std::size_t kHeadLength = sizeof kHead - 1;
constexpr char kFiller = 'x';

// A descriptor connecting without blocking (a full listen queue never stalls the others), or
// -1.
int connectTo(unsigned port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True when the server has closed fd (or answered: it closes after any answer), or the
// connection failed.
bool closedByPeer(int fd) {
    char bytes[16];
    const ssize_t got = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
    if (got >= 0) return true;
    return errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN;
}

struct Client {
    int fd = -1;
    std::size_t next = 0;  // bytes sent on this connection
};

}  // namespace

TricklingClients::TricklingClients(unsigned port, int count, std::chrono::milliseconds interval)
    : mPort(port), mCount(count), mInterval(interval), mThread([this] { run(); }) {}

TricklingClients::~TricklingClients() {
    mStop = true;
    if (mThread.joinable()) mThread.join();
}

bool TricklingClients::waitSent(long bytes, double seconds) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (mSent.load() < bytes) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

double slowestExchange(unsigned port, const std::string& request, int times,
                       std::vector<std::string>* answers) {
    double slowest = 0;
    for (int i = 0; i < times; ++i) {
        const auto started = std::chrono::steady_clock::now();
        const std::string answer = exchange(port, request);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (took > slowest) slowest = took;
        if (answers != nullptr) answers->push_back(answer);
    }
    return slowest;
}

void TricklingClients::run() {
    std::vector<Client> clients(static_cast<std::size_t>(mCount));
    while (!mStop) {
        for (Client& c : clients) {
            if (c.fd >= 0 && closedByPeer(c.fd)) {
                ::close(c.fd);
                c.fd = -1;
                ++mClosed;
            }
            if (c.fd < 0) {
                c.fd = connectTo(mPort);
                c.next = 0;
            }
            if (c.fd < 0) continue;
            const char* byte = c.next < kHeadLength ? kHead + c.next : &kFiller;
            if (::send(c.fd, byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) {
                ++mSent;
                ++c.next;
            }
        }
        const auto until = std::chrono::steady_clock::now() + mInterval;
        while (!mStop && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (Client& c : clients)
        if (c.fd >= 0) ::close(c.fd);
}

}  // namespace testsupport
