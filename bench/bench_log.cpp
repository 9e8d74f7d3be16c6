// Cost of one log line: an enciphered INFO line and a clear WARN line, appended to a file, and
// the masking of card numbers that every line goes through, enciphered or clear.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "base/CardMask.h"
#include "base/Hex.h"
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

// A socket log line of a long answer: an outcome text sent as hexadecimal, as vantor sends it.
std::string hexAnswerLine() {
    std::string outcome;
    while (outcome.size() < 2000) outcome += "OPERAZIONE ESEGUITA 12/05/2024 10:30 EUR 12,50\n";
    std::string hex;
    Hex::encode(reinterpret_cast<const unsigned char*>(outcome.data()), outcome.size(), hex);
    return "[Socket::recv] Message Received from local server: ECR;0001;21;0;" + hex + ";5C";
}

// The masking alone, on a copy of the text: an ordinary line, a line with card numbers in
// clear and in groups, and a long line of hexadecimal.
void maskEach(benchmark::State& state, const std::string& text) {
    std::string line = text;
    for (auto _ : state) {
        line.assign(text);
        CardMask::maskCardNumbers(&line[0], line.size());
        benchmark::DoNotOptimize(line.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

void BM_MaskOrdinaryLine(benchmark::State& state) {
    maskEach(state, TEXT);
}
BENCHMARK(BM_MaskOrdinaryLine);

void BM_MaskLineWithCards(benchmark::State& state) {
    maskEach(state,
             "ECR;0003;GSD;1234567890;0;CARTA 4999111122223334 4999 1111 2222 3334 "
             "4999-1111-2222-3335 EUR 12,50 12/05/2024 10:30;PB|0004999111122223334;");
}
BENCHMARK(BM_MaskLineWithCards);

void BM_MaskLongHexLine(benchmark::State& state) {
    maskEach(state, hexAnswerLine());
}
BENCHMARK(BM_MaskLongHexLine);

// A socket log line of about 3 KB: an outcome text with its receipt, card numbers in groups
// among its lines, sent as hexadecimal.
std::string hexReceiptLineWithCards() {
    std::string receipt = "CARTA 4999-1111-2222-3335 FINE\n";
    while (receipt.size() < 1400) {
        receipt += "PAGAMENTO ESEGUITO EUR 12,50 12/05/2024 10:30\n";
        receipt += "PAN 3714-496353-98431 AUT 123456\n";
    }
    std::string hex;
    Hex::encode(reinterpret_cast<const unsigned char*>(receipt.data()), receipt.size(), hex);
    return "[Socket::recv] Message Received from local server: ECR;0001;21;0;" + hex + ";5C";
}

void BM_MaskHexReceiptWithCards(benchmark::State& state) {
    maskEach(state, hexReceiptLineWithCards());
}
BENCHMARK(BM_MaskHexReceiptWithCards);

}  // namespace

BENCHMARK_MAIN();
