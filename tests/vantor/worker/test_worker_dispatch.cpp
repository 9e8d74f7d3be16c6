// The running worker thread: requests handed over by the listener side run exactly once, a
// code without a branch changes nothing, the advanced PIN request ends as not available, and
// the worker keeps serving after a failure.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "log/HostLogger.h"
#include "sim/host_sim.h"
#include "support/recording_logger.h"
#include "vantor/front/HandOff.h"
#include "vantor/setup/VantorState.h"
#include "vantor/worker/worker_fixture.h"

using hostsim::PRIMARY;
using hostsim::Reply;

using workertest::numErr;

namespace {

// Waits until the operation handed over last has ended (state neither 102 nor 103 and no
// request pending).
int finalState(int ms = 20000) {
    for (int waited = 0; waited < ms; waited += 10) {
        const int stato = getStatoCassa();
        if (stato != 102 && stato != 103) return stato;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return getStatoCassa();
}

// The listener side hands a request over once the previous one has been taken.
void handOver(const std::string& request) {
    for (int waited = 0; waited < 10000 && isRequestPending(); waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(handOffRequest(request.c_str(), request.size()));
}

// The HOST logger of a test: records every line and raises once, on the first line that
// contains trigger.
class FailOnceLogger : public testsupport::RecordingLogger {
  public:
    explicit FailOnceLogger(std::string trigger) : trigger_(std::move(trigger)) {}
    void log(Log::LogGravity::Value level, bool* forceEncrypt, const std::string& text) override {
        if (text.find(trigger_) != std::string::npos && !raised_.exchange(true))
            throw std::runtime_error("log line refused");
        RecordingLogger::log(level, forceEncrypt, text);
    }

  private:
    std::string trigger_;
    std::atomic<bool> raised_{false};
};

// A worker whose HOST log raises once on the line that contains trigger, with a request
// already handed over when it starts, against a host that approves the sale.
struct FailingRound {
    explicit FailingRound(const char* trigger)
        : sim(hostsim::KeySet::tripleDes(workertest::kClearKeyTdes), workertest::kMerchant),
          log(std::make_shared<FailOnceLogger>(trigger)) {
        workertest::configure({{"PORT1", std::to_string(sim.port(PRIMARY))}});
        Log::Host::replace(log);
        setSTATO(0);
        setNumErr("000");
        sim.script(PRIMARY, Reply::good(std::string(workertest::kRupp) + ";4711;OK;"));
        handOver("ECR;0001;00;0000012345;000000000042;EUR;00001000;TIM10;5F");
        // Started for the rest of the process: a worker never ends.
        (new HostThread())->run();
    }
    hostsim::HostSim sim;
    std::shared_ptr<FailOnceLogger> log;
};

}  // namespace

TEST(WorkerThread, ARoundThatFailsBeforeTakingLeavesTheRequestForTheNext) {
    FailingRound round("Attendo un messaggio dalla cassa");
    EXPECT_EQ(finalState(), 105);
    EXPECT_STREQ(DatiOper.IdOper, "4711");
    EXPECT_EQ(round.sim.received(PRIMARY).size(), 1u);
    EXPECT_TRUE(round.log->has('E', "Eccezione nell'operazione: log line refused"))
        << round.log->dump();
}

TEST(WorkerThread, ARoundThatFailsAfterTakingEndsTheOperationAt104) {
    FailingRound round("Ricevuto da cassa");
    EXPECT_EQ(finalState(), 104);
    EXPECT_EQ(numErr(), "010");
    EXPECT_EQ(round.sim.received(PRIMARY).size(), 0u);
    // The hand-off is free again: the next request runs.
    handOver("ECR;0001;00;0000012346;000000000043;EUR;00001000;TIM10;5F");
    EXPECT_EQ(finalState(), 105);
    EXPECT_EQ(round.sim.received(PRIMARY).size(), 1u);
}

TEST(WorkerThread, RunsEachRequestOnceIgnoresCodesWithoutBranchAndEndsTheAdvancedPin) {
    hostsim::HostSim sim(hostsim::KeySet::tripleDes(workertest::kClearKeyTdes),
                         workertest::kMerchant);
    workertest::configure({{"PORT1", std::to_string(sim.port(PRIMARY))}});
    // Started for the rest of the process: a worker never ends.
    HostThread* worker = new HostThread();
    worker->run();

    setSTATO(0);
    setNumErr("000");
    handOver("ECR;0001;04;0000000001;X;EUR;00000100;CARD;5F");  // no branch: ignored
    EXPECT_EQ(finalState(), 0);
    EXPECT_EQ(sim.received(PRIMARY).size(), 0u);

    sim.script(PRIMARY, Reply::good(std::string(workertest::kRupp) + ";4711;OK;"));
    handOver("ECR;0001;00;0000012345;000000000042;EUR;00001000;TIM10;5F");
    EXPECT_EQ(finalState(), 105);
    EXPECT_STREQ(DatiOper.IdOper, "4711");

    // The advanced PIN request ends at once on its own: the sale's 105 and record are gone.
    handOver("ECR;0001;99;0000000001;5F");
    EXPECT_EQ(finalState(), 104);
    EXPECT_EQ(numErr(), "021");
    EXPECT_STREQ(DatiOper.IdOper, "");
    EXPECT_EQ(sim.received(PRIMARY).size(), 1u);

    // A host that does not answer, then one that does: the worker goes on.
    sim.script(PRIMARY, Reply::close());
    handOver("ECR;0001;00;0000012346;000000000043;EUR;00001000;TIM10;5F");
    EXPECT_EQ(finalState(), 104);
    EXPECT_EQ(numErr(), "004");
    sim.script(PRIMARY, Reply::good(std::string(workertest::kRupp) + ";4712;OK;"));
    handOver("ECR;0001;00;0000012347;000000000044;EUR;00001000;TIM10;5F");
    EXPECT_EQ(finalState(), 105);
    EXPECT_STREQ(DatiOper.IdOper, "4712");
    EXPECT_EQ(sim.received(PRIMARY).size(), 3u);
}
