// Round trip of a state query (connect, request, answer, close) against vantor's listener,
// beside the same exchange with a minimal loopback echo server.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "vantor/VantorLogs.h"
#include "vantor/lib_thread.h"

// Defined by vantor's start-up unit, which the benchmark does not link.
pthread_mutex_t msg_in_mutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

constexpr char STATE_QUERY[] = "ECR;0001;25;;52";
constexpr int POLL_MS = 100;

sockaddr_in loopback(unsigned port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

// One exchange: connect, send the request, read the answer to the close; bytes read.
std::size_t roundTrip(unsigned port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = loopback(port);
    std::size_t total = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(fd, STATE_QUERY, sizeof STATE_QUERY - 1, MSG_NOSIGNAL) > 0) {
        char buf[512];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) total += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return total;
}

// Accepts one connection at a time, answers the bytes of one receive and closes.
class EchoServer {
  public:
    EchoServer() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr = loopback(0);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 0);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~EchoServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    unsigned port() const { return port_; }

  private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, POLL_MS) <= 0) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            char buf[512];
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n > 0) ::send(c, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL);
            ::close(c);
        }
    }

    int fd_;
    unsigned port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void BM_EchoRoundTrip(benchmark::State& state) {
    EchoServer echo;
    for (auto _ : state) benchmark::DoNotOptimize(roundTrip(echo.port()));
}
BENCHMARK(BM_EchoRoundTrip)->UseRealTime()->Iterations(3000)->Repetitions(3);

void runStateQueries(benchmark::State& state) {
    SckSvr server(0, 0);
    server.run(1, 1.0);
    const unsigned port = server.getSockAddress().getPortNumber();
    std::size_t bytes = 0;
    for (auto _ : state) bytes = roundTrip(port);
    if (bytes != std::strlen("ECR;0001;25;;0;0;52")) state.SkipWithError("unexpected answer");
}

// Loggers not set up: the exchange and the handler alone.
void BM_StateQueryRoundTrip(benchmark::State& state) {
    runStateQueries(state);
}
BENCHMARK(BM_StateQueryRoundTrip)->UseRealTime()->Iterations(3000)->Repetitions(3);

// Scratch directory of the logged run, removed when the benchmark program ends.
struct ScratchLogDir {
    ScratchLogDir() {
        char pattern[] = "/tmp/pvbenchqXXXXXX";
        const char* made = mkdtemp(pattern);
        if (made != nullptr) path = made;
    }
    ~ScratchLogDir() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// With the LIB and HOST logs written to a scratch directory, as the program runs.
void BM_StateQueryRoundTripLogged(benchmark::State& state) {
    static ScratchLogDir dir;
    if (dir.path.empty()) {
        state.SkipWithError("no scratch directory");
        return;
    }
    Utility::SetupLoggers(dir.path);
    runStateQueries(state);
}
BENCHMARK(BM_StateQueryRoundTripLogged)->UseRealTime()->Iterations(3000)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
