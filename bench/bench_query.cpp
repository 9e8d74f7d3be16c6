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

#include "bench/LoopbackServer.h"
#include "vantor/front/lib_thread.h"
#include "vantor/setup/VantorLogs.h"

// Defined by vantor's start-up unit, which the benchmark does not link.
pthread_mutex_t msg_in_mutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

using bench::loopback;

constexpr char STATE_QUERY[] = "ECR;0001;25;;52";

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

void BM_EchoRoundTrip(benchmark::State& state) {
    bench::LoopbackServer echo(0);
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
