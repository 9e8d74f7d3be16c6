// Load on a server's cash-register listener: 1, 8 and 64 clients that each connect, send a state
// query and read the answer to the close, over and over, beside a minimal loopback server with
// the same pattern in the same run. The listener runs twice per count: with its loggers off, and
// with its day logs written to a scratch working directory as the program writes them. Prints
// requests per second, latency percentiles and the requests left unanswered.
// Built twice: bench_listener for vantor, bench_kelsid_listener (BENCH_KELSID) for kelsid.
// Usage: bench_listener [seconds per row, default 10]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/LoopbackServer.h"
#include "bench/ScratchHome.h"
#include "log/HostLogger.h"
#include "log/LibLogger.h"
#ifdef BENCH_KELSID
#include "kelsid/front/CashListener.h"
#include "kelsid/setup/KelsidLogs.h"
#else
#include "vantor/front/lib_thread.h"
#include "vantor/setup/VantorLogs.h"

// Defined by vantor's start-up unit, which the benchmark does not link.
pthread_mutex_t msg_in_mutex = PTHREAD_MUTEX_INITIALIZER;
#endif

namespace {

using bench::loopback;
using bench::setDeadline;

using Clock = std::chrono::steady_clock;

#ifdef BENCH_KELSID
constexpr char SERVER_NAME[] = "kelsid";
constexpr char STATE_QUERY[] = "ECR;0001;GST;;15";
constexpr char REFERENCE_ANSWER[] = "ECR;0001;GST;;0;0;15";
#else
constexpr char SERVER_NAME[] = "vantor";
constexpr char STATE_QUERY[] = "ECR;0001;25;;52";
constexpr char REFERENCE_ANSWER[] = "ECR;0001;25;;0;0;52";
#endif
constexpr double DEFAULT_SECONDS = 10.0;
constexpr int CLIENT_COUNTS[] = {1, 8, 64};
constexpr int REQUEST_DEADLINE_S = 5;  // connect, send and every receive of one request
constexpr unsigned REFERENCE_BACKLOG = 64;
constexpr std::size_t ANSWER_ROOM = 512;
constexpr double LISTENER_POLL_S = 1.0;  // as the program runs its listener

// One request: connect, send the query, read to the close. True when an answer came.
bool oneRequest(unsigned port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    setDeadline(fd, REQUEST_DEADLINE_S);
    sockaddr_in addr = loopback(port);
    std::size_t total = 0;
    bool closed = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(fd, STATE_QUERY, sizeof STATE_QUERY - 1, MSG_NOSIGNAL) > 0) {
        char buf[ANSWER_ROOM];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                closed = n == 0;
                break;
            }
            total += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    return closed && total > 0;
}

struct ClientRecord {
    std::vector<double> latenciesMs;
    long unanswered = 0;
};

void runClient(unsigned port, Clock::time_point end, ClientRecord* record) {
    while (Clock::now() < end) {
        const auto start = Clock::now();
        const bool answered = oneRequest(port);
        const std::chrono::duration<double, std::milli> took = Clock::now() - start;
        if (answered) {
            record->latenciesMs.push_back(took.count());
        } else {
            ++record->unanswered;
        }
    }
}

struct RowResult {
    double perSecond = 0;
    double p50 = 0, p99 = 0, p999 = 0, max = 0;
    long answered = 0;
    long unanswered = 0;
};

double percentile(const std::vector<double>& sorted, double fraction) {
    if (sorted.empty()) return 0;
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1));
    return sorted[index];
}

RowResult measure(unsigned port, int clients, double seconds) {
    std::vector<ClientRecord> records(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;
    threads.reserve(records.size());
    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (auto& record : records) threads.emplace_back(runClient, port, end, &record);
    for (auto& thread : threads) thread.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    std::vector<double> all;
    RowResult row;
    for (const auto& record : records) {
        all.insert(all.end(), record.latenciesMs.begin(), record.latenciesMs.end());
        row.unanswered += record.unanswered;
    }
    std::sort(all.begin(), all.end());
    row.answered = static_cast<long>(all.size());
    row.perSecond = static_cast<double>(all.size()) / elapsed;
    row.p50 = percentile(all, 0.5);
    row.p99 = percentile(all, 0.99);
    row.p999 = percentile(all, 0.999);
    row.max = all.empty() ? 0 : all.back();
    return row;
}

// The listener with the loggers as they are, on an ephemeral port.
RowResult measureListener(int clients, double seconds) {
    SckSvr server(0, Front::kListenBacklog);
    server.run(1, LISTENER_POLL_S);
    return measure(server.getSockAddress().getPortNumber(), clients, seconds);
}

void loggersOff() {
    Log::Host::replace(nullptr);
    Log::Lib::replace(nullptr);
}

void printHeader() {
    std::printf("%-14s %7s %10s %9s %9s %9s %9s %10s %10s\n", "server", "clients", "req/s",
                "p50 ms", "p99 ms", "p99.9 ms", "max ms", "answered", "unanswered");
}

void printRow(const char* server, int clients, const RowResult& r) {
    std::printf("%-14s %7d %10.0f %9.3f %9.3f %9.3f %9.3f %10ld %10ld\n", server, clients,
                r.perSecond, r.p50, r.p99, r.p999, r.max, r.answered, r.unanswered);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : DEFAULT_SECONDS;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: %s [seconds per row]\n", argv[0]);
        return 2;
    }
    const bench::ScratchHome home("pl-listener-bench-");
    if (home.path().empty()) {
        std::fprintf(stderr, "no scratch working directory under /tmp\n");
        return 1;
    }
    std::printf("%s; %.1f s per row; listener backlog %u; day logs in %s\n", SERVER_NAME, seconds,
                Front::kListenBacklog, home.path().c_str());
    printHeader();
    const std::string bare = std::string(SERVER_NAME) + " bare";
    const std::string logged = std::string(SERVER_NAME) + " logged";
    for (const int clients : CLIENT_COUNTS) {
        RowResult reference;
        {
            bench::LoopbackServer server(REFERENCE_BACKLOG, REFERENCE_ANSWER);
            reference = measure(server.port(), clients, seconds);
        }
        loggersOff();
        const RowResult listener = measureListener(clients, seconds);
        Utility::SetupLoggers(home.path());
        const RowResult withLogs = measureListener(clients, seconds);
        loggersOff();
        printRow("reference", clients, reference);
        printRow(bare.c_str(), clients, listener);
        printRow(logged.c_str(), clients, withLogs);
        const double base = reference.perSecond > 0 ? reference.perSecond : 1.0;
        std::printf("%-14s %7d %10.2f %9.2f  (bare, logged / reference)\n", "ratio", clients,
                    listener.perSecond / base, withLogs.perSecond / base);
    }
    return 0;
}
