// vantor's own listener in the test's process (see live_vantor.h).
#include "client/live_vantor.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/cash_register.h"
#include "support/elapsed.h"
#include "support/test_home.h"
#include "vantor/front/lib_thread.h"
#include "vantor/front/submit_support.h"
#include "vantor/setup/VantorLogs.h"

namespace clienttest {

namespace {
constexpr double kPollSeconds = 0.2;
// Three pauses, 30 s: long enough that a request held until the pause runs out still gets its
// answer back, so a hold shows as elapsed time rather than as a cut exchange.
constexpr double kAnswerWaitS = 3 * LiveVantor::kPauseS;  // a wait shows whole
}  // namespace

LiveVantor::LiveVantor() {
    Utility::SetupLoggers(testsupport::home());
    mServer = std::make_unique<SckSvr>(0, LISTEN_BACKLOG, RECEIVE_TIMEOUT_S, kPauseS);
    // Port 0 leaves the choice of port to the system; the port actually bound is read back so that
    // serve can connect to it.
    mPort = mServer->getSockAddress().getPortNumber();
    mServer->run(1, kPollSeconds);
    mWorker = std::make_unique<submittest::StandInWorker>();
}

LiveVantor::~LiveVantor() {
    mWorker.reset();
    mServer.reset();
}

LiveVantor::Served LiveVantor::serve(const std::string& request) {
    submittest::resetShared("");
    const auto start = std::chrono::steady_clock::now();
    Served served;
    served.answer = testsupport::exchange(mPort, request, kAnswerWaitS);
    served.seconds = testsupport::secondsSince(start);
    return served;
}

void LiveVantor::expectServedAtOnce(const std::string& request) {
    const Served served = serve(request);
    // A prefix test: rfind from position 0 matches only an answer that begins with ECR;.
    EXPECT_EQ(served.answer.rfind("ECR;", 0), 0u) << request << " -> " << served.answer;
    // kPromptS is 5 s, so an answer that came only when the 10 s pause ran out fails here.
    EXPECT_LT(served.seconds, kPromptS) << request;
}

}  // namespace clienttest
