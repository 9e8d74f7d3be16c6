// Cost of one log line: an enciphered INFO line and a clear WARN line, appended to a file.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "log/LogManager.h"

namespace {

const std::string TEXT = "[lib_thread] [elabora] Ricevuto messaggio: 00;0000012345;000000000001";

// A log manager on a fresh file under /tmp, removed afterwards.
struct BenchLog {
    BenchLog() : dir(makeDir()), manager("MU_2.0.2.4", "LIB", dir, "bench.log", false, false) {}
    ~BenchLog() {
        unlink((dir + "/bench.log").c_str());
        rmdir(dir.c_str());
    }
    static std::string makeDir() {
        char pattern[] = "/tmp/pvbenchXXXXXX";
        const char* made = mkdtemp(pattern);
        return made ? made : "/tmp";
    }
    std::string dir;
    Log::LogManager manager;
};

void BM_LogLineEnciphered(benchmark::State& state) {
    BenchLog log;
    for (auto _ : state) log.manager.logga(Log::LogGravity::INFO, nullptr, TEXT);
}
BENCHMARK(BM_LogLineEnciphered);

void BM_LogLineClear(benchmark::State& state) {
    BenchLog log;
    for (auto _ : state) log.manager.logga(Log::LogGravity::WARN, nullptr, TEXT);
}
BENCHMARK(BM_LogLineClear);

// The line alone, without the file: shows how much of the cost is the cipher.
void BM_BuildLineEnciphered(benchmark::State& state) {
    BenchLog log;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            log.manager.getFullLogMessage(Log::LogGravity::INFO, nullptr, TEXT));
}
BENCHMARK(BM_BuildLineEnciphered);

void BM_BuildLineClear(benchmark::State& state) {
    BenchLog log;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            log.manager.getFullLogMessage(Log::LogGravity::WARN, nullptr, TEXT));
}
BENCHMARK(BM_BuildLineClear);

}  // namespace

BENCHMARK_MAIN();
