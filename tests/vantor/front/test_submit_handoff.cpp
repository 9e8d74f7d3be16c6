// Hand-off of accepted requests to the worker: a request handed over and not yet taken keeps
// further submits out ("1008", state read as 102), and every request answered "0" runs once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/BoundedCopy.h"
#include "base/ScopedLock.h"
#include "pacc/SocketException.h"
#include "pacc/loopback.h"
#include "vantor/front/HandOff.h"
#include "vantor/front/fz_libthread.h"
#include "vantor/front/lib_thread.h"
#include "vantor/front/submit_support.h"
#include "vantor/setup/VantorConstants.h"
#include "vantor/setup/VantorState.h"
#include "vantor/worker/host_thread.h"

using submittest::exchange;
using submittest::handedOverText;
using submittest::request;
using submittest::resetShared;
using submittest::withChecksum;

namespace {
std::string ticketOf(int i) {
    char t[16];
    std::snprintf(t, sizeof t, "%010d", i);
    return t;
}
std::string pinRequest(const std::string& ticket) {
    return request({"0001", "00", ticket, "000000000001", "EUR", "00001000", "12345"});
}
}  // namespace

// The window the worker has not yet taken the request in: the state still holds the previous
// operation's final value, but a second request must neither overwrite the first nor be lost.
TEST(SubmitHandOff, RequestNotYetTakenRefusesTheNextOne) {
    submittest::Listener listener;
    resetShared("");
    setSTATO(ATT_CONF);  // the previous operation ended awaiting confirmation
    const std::string first = pinRequest("0000000001");
    const std::string second = pinRequest("0000000002");

    EXPECT_EQ(exchange(listener.port(), first), withChecksum("ECR;0001;00;0000000001;0;"));
    EXPECT_TRUE(isRequestPending());
    EXPECT_EQ(getStatoCassa(), CONN_HOST);  // not the previous operation's 105
    EXPECT_EQ(exchange(listener.port(), second), withChecksum("ECR;0001;00;0000000002;1008;"));
    EXPECT_EQ(handedOverText(), first);

    submittest::StandInWorker worker;
    ASSERT_TRUE(worker.waitFor(1));
    resetShared("");
    EXPECT_EQ(worker.taken(), std::vector<std::string>{first});
    EXPECT_EQ(getStatoCassa(), STATO_INIZIALE);
}

// Requests fired back to back while the worker runs each operation for a while: every request
// answered "0" reaches the worker exactly once, in order; every other one got "1008".
TEST(SubmitHandOff, BackToBackRequestsRunExactlyOnceOrAreRefused) {
    constexpr std::size_t kAccepted = 20;
    constexpr int kRefused = 100;
    submittest::Listener listener;
    resetShared("");
    std::vector<std::string> accepted;
    int refused = 0;
    {
        submittest::StandInWorker worker(5);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int i = 1; accepted.size() < kAccepted || refused < kRefused; ++i) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            const std::string ticket = ticketOf(i);
            const std::string req = pinRequest(ticket);
            const std::string answer = exchange(listener.port(), req);
            if (answer == withChecksum("ECR;0001;00;" + ticket + ";0;")) {
                accepted.push_back(req);
            } else {
                ASSERT_EQ(answer, withChecksum("ECR;0001;00;" + ticket + ";1008;"));
                ++refused;
            }
        }
        ASSERT_TRUE(worker.waitDone(accepted.size()));
        resetShared("");
        EXPECT_EQ(worker.taken(), accepted);
    }
}

// The same with the hand-off alone, no listener: a tight loop of offers against a worker that
// takes them as fast as it can. Each offer that was taken is seen exactly once.
TEST(SubmitHandOff, OffersAreTakenExactlyOnce) {
    resetShared("");
    std::vector<std::string> offered;
    {
        submittest::StandInWorker worker;
        for (int i = 0; i < 2000; ++i) {
            const std::string text = "OFFER" + ticketOf(i);
            if (getStatoCassa() == CONN_HOST) continue;
            ASSERT_TRUE(handOffRequest(text.c_str(), text.size()));
            offered.push_back(text);
        }
        ASSERT_TRUE(worker.waitFor(offered.size()));
        resetShared("");
        EXPECT_EQ(worker.taken(), offered);
    }
    EXPECT_FALSE(offered.empty());
}

// An answer that cannot be sent (the cash register reset the connection) ends the handler
// with the socket's exception before anything is handed over; the ticket is already written.
TEST(SubmitHandOff, UnsentAnswerHandsNothingOver) {
    resetShared("PREV000001");
    const std::string before = handedOverText();
    paccsupport::Loopback link;
    link.client.setSockOpt(PACC::Socket::Linger, 0);  // close with a reset
    link.client.close();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    SckSvr server(0, 0);
    std::string req = pinRequest("0000000777");
    std::vector<char> buf(req.begin(), req.end());
    buf.push_back('\0');
    // The first send after a reset may still be taken by the kernel; the second cannot be.
    bool raised = false;
    for (int attempt = 0; attempt < 2 && !raised; ++attempt) {
        try {
            server.lib_RichiestaPIN(link.accepted.get(), buf.data());
        } catch (const PACC::Socket::Exception&) {
            raised = true;
        }
        if (!raised) {  // handed over after all: take it, so that the next attempt is free
            submittest::StandInWorker drain;
            ASSERT_TRUE(drain.waitFor(1));
        }
    }
    ASSERT_TRUE(raised);
    EXPECT_FALSE(isRequestPending());
    EXPECT_EQ(getStatoCassa(), STATO_INIZIALE);
    char ticket[TICKET_SIZE] = {0};
    getTicket(ticket);
    EXPECT_STREQ(ticket, "0000000777");
}

namespace {
// The real worker, one round at a time.
class OneRoundWorker : public HostThread {
  public:
    using HostThread::serveOne;
};
}  // namespace

// The advanced PIN request with the real worker: answered "0" with the code 76, handed over
// and taken, and then ended at once as not available: the cash register must never read the
// previous operation's success and record as the outcome of this one.
TEST(SubmitHandOff, AdvancedPinRequestEndsAsNotAvailableNotWithThePreviousOutcome) {
    submittest::Listener listener;
    resetShared("PREV000001");
    setSTATO(CONFERMATO);
    setNumErr(TRN_KO_TRAN_NOERR);
    {
        ScopedLock lock(&DatiOper_mutex);
        copyText(DatiOper.MsgEsito, sizeof DatiOper.MsgEsito, "RICEVUTA GIFT");
        copyText(DatiOper.IdOper, sizeof DatiOper.IdOper, "4711");
    }
    OneRoundWorker worker;
    std::thread round([&worker] { worker.serveOne(); });
    const std::string adv = request({"EUR", "99", "0000012345"});
    EXPECT_EQ(exchange(listener.port(), adv), withChecksum("ECR;EUR;76;PREV000001;0;"));
    round.join();
    EXPECT_FALSE(isRequestPending());
    EXPECT_EQ(getStatoCassa(), TRN_KO);
    char code[NUMERR_SIZE] = {0};
    getNumErr(code);
    EXPECT_STREQ(code, TRN_KO_OP_NON_DISPONIBILE);
    EXPECT_STRNE(code, TRN_KO_KO_INTERNO);
    std::string esito;
    getMsgEsito(esito);
    EXPECT_EQ(esito, "");
    EXPECT_STREQ(DatiOper.IdOper, "");
    EXPECT_EQ(handedOverText(), adv);
}
