// The running worker thread: requests handed over by the listener side run exactly once, a
// code without a branch changes nothing, and the worker keeps serving after a failure.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "vantor/HandOff.h"
#include "vantor/VantorState.h"
#include "sim/host_sim.h"
#include "vantor/worker_fixture.h"

using hostsim::PRIMARY;
using hostsim::Reply;

namespace {

std::string numErr() {
    char out[8] = {0};
    getNumErr(out);
    return out;
}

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

}  // namespace

TEST(WorkerThread, RunsEachRequestOnceAndIgnoresCodesWithoutBranch) {
    hostsim::HostSim sim(hostsim::KeySet::tripleDes(workertest::kClearKeyTdes),
                         workertest::kMerchant);
    workertest::configure({{"PORT1", std::to_string(sim.port(PRIMARY))}});
    // Started for the rest of the process: a worker never ends.
    HostThread* worker = new HostThread();
    worker->run();

    setSTATO(0);
    setNumErr("000");
    handOver("ECR;0001;30;0000000001;X;EUR;00000100;CARD;5F");  // no branch yet
    handOver("ECR;0001;99;0000000001;5F");                      // no branch: ignored
    EXPECT_EQ(finalState(), 0);
    EXPECT_EQ(sim.received(PRIMARY).size(), 0u);

    sim.script(PRIMARY, Reply::good(std::string(workertest::kRupp) + ";4711;OK;"));
    handOver("ECR;0001;00;0000012345;000000000042;EUR;00001000;TIM10;5F");
    EXPECT_EQ(finalState(), 105);
    EXPECT_STREQ(DatiOper.IdOper, "4711");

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
