// kelsid's time per fidelity-card payment settled with the merchant server: the request built
// and enciphered, the connection, the exchange, the answer checked and deciphered, the receipt
// and outcome recorded (pagamentoDTP on the terminal driver), against the SSA host simulator in
// its merchant role; beside, in the same run, the bare loopback exchange of the same request
// and answer bytes with a server that answers at once. The simulator's own deciphering and
// enciphering are inside kelsid's time. Prints mean, median and 95th percentile and the ratio.
// Usage: bench_merchant_request [payments, default 300]
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/BoundedCopy.h"
#include "base/WorkDir.h"
#include "bench/LoopbackServer.h"
#include "bench/ScratchHome.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/front/ResultStore.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "sim/ssa_host_sim.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int DEFAULT_PAYMENTS = 300;
constexpr char RUPP[] = "X000000000002024";
constexpr char LOOPBACK[] = "127.0.0.1";
constexpr int LIMIT_S = 60;
constexpr int WAIT_S = 5;
constexpr long AMOUNT = 1250;
constexpr double MEDIAN = 0.5;
constexpr double P95 = 0.95;
constexpr double US_PER_S = 1e6;
constexpr std::size_t ANSWER_ROOM = 2048;

struct Series {
    std::vector<double> us;
    void add(Clock::time_point from) {
        us.push_back(std::chrono::duration<double>(Clock::now() - from).count() * US_PER_S);
    }
    double at(double q) {
        std::sort(us.begin(), us.end());
        return us[static_cast<std::size_t>(q * static_cast<double>(us.size() - 1))];
    }
    double mean() const {
        double sum = 0;
        for (double v : us) sum += v;
        return sum / static_cast<double>(us.size());
    }
};

void configure(unsigned port) {
    Utility::SetupLoggers(WorkDir::path());
    copyText(RUPP_ECOMM, sizeof RUPP_ECOMM, RUPP);
    copyText(IP_SSA_SERVER, sizeof IP_SSA_SERVER, LOOPBACK);
    PORT_SSA_SERVER = static_cast<int>(port);
    Tmo_PagamentoDTP = LIMIT_S;
    TMO_PAGAMENTO_ADV = WAIT_S;
}

// One payment through the driver; false when it did not end accepted.
bool pay(Port232& driver, Series& kelsid) {
    char description[Port232::MERCHANT_FIELD_SIZE] = "Spesa";
    char id[] = "TX0001";
    char card[] = "FID123";
    driver.beginOperation();
    const Clock::time_point from = Clock::now();
    const int settled = driver.pagamentoDTP(AMOUNT, id, card, description, sizeof description);
    kelsid.add(from);
    return settled == 1;
}

// The same bytes on a bare loopback connection: connect, send the request, read the answer.
bool bare(unsigned port, const std::string& request, std::size_t answerSize, Series& reference) {
    const Clock::time_point from = Clock::now();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in addr = bench::loopback(port);
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
              ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                  static_cast<ssize_t>(request.size());
    char answer[ANSWER_ROOM];
    std::size_t got = 0;
    while (ok && got < answerSize) {
        const ssize_t n = ::recv(fd, answer, sizeof answer, 0);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    reference.add(from);
    return ok && got == answerSize;
}

void printRow(const char* name, Series& s) {
    std::printf("%-40s %10.1f %10.1f %10.1f\n", name, s.mean(), s.at(MEDIAN), s.at(P95));
}

int runBench(int payments) {
    sim::SsaHostSim merchant;
    configure(merchant.port());
    const std::string body = "DTP$000$SIM$OK$00$VEN$T9;Punti;120$";
    for (int i = 0; i < payments; ++i)
        merchant.pushFor("DTP", sim::SsaStep::merchantPayment("OK", "VEN", "T9;Punti;120"));
    Port232 driver;
    Series kelsid;
    for (int i = 0; i < payments; ++i) {
        if (!pay(driver, kelsid)) {
            std::fprintf(stderr, "payment %d did not end accepted\n", i);
            return 1;
        }
    }
    const std::string request = merchant.received().at(0).raw;
    const std::string answer = sim::SsaHostSim::buildAnswer(Port232::MERCHANT_MARKER, RUPP, body);
    bench::LoopbackServer server(4, answer);
    Series reference;
    for (int i = 0; i < payments; ++i) {
        if (!bare(server.port(), request, answer.size(), reference)) {
            std::fprintf(stderr, "bare exchange %d failed\n", i);
            return 1;
        }
    }
    std::printf(
        "%d accepted fidelity-card payments, request %zu bytes, answer %zu bytes; logs on\n",
        payments, request.size(), answer.size());
    std::printf("%-40s %10s %10s %10s\n", "(microseconds)", "mean", "median", "p95");
    printRow("kelsid pagamentoDTP + simulator", kelsid);
    printRow("bare loopback exchange, same bytes", reference);
    std::printf("ratio of medians: %.1f\n", kelsid.at(MEDIAN) / reference.at(MEDIAN));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return bench::runPayments(argc, argv, DEFAULT_PAYMENTS, "pvbenchdtp", runBench);
}
