// Helpers of the submit-handler tests.
#include "vantor/front/submit_support.h"

#include <chrono>
#include <cstring>

#include "base/ScopedLock.h"
#include "vantor/front/HandOff.h"
#include "vantor/front/fz_libthread.h"
#include "vantor/front/lib_thread.h"
#include "vantor/setup/VantorConstants.h"
#include "vantor/setup/VantorState.h"

namespace submittest {

namespace {
// The poll interval, in seconds, given to the server's run.
constexpr double kPollSeconds = 0.2;
// The worker loop returns on this text; it goes through the hand-off like any request.
constexpr char kStop[] = "STOP-STAND-IN-WORKER";
// How long a test waits for the worker to see a request: long enough for a loaded machine
// running the suite in parallel (the wait ends as soon as the request is seen).
constexpr int kWaitSeconds = 30;
}  // namespace

// For example {"0001", "GST"} gives "ECR;0001;GST;" followed by its checksum.
std::string request(const std::vector<std::string>& fields) {
    std::string text = "ECR;";
    for (const std::string& f : fields) text += f + ";";
    return withChecksum(text);
}

// Port 0 lets the system choose the port, which is read back before the server runs with its one
// thread.
Listener::Listener() : mServer(new SckSvr(0, 0)), mPort(0) {
    mPort = mServer->getSockAddress().getPortNumber();
    mServer->run(1, kPollSeconds);
}

Listener::~Listener() = default;

StandInWorker::StandInWorker(int runMillis)
    : mRunMillis(runMillis), mThread(&StandInWorker::loop, this) {}

StandInWorker::~StandInWorker() {
    // Let the last request go first, then hand over the stop request.
    while (isRequestPending()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    handOffRequest(kStop, sizeof kStop - 1);
    mThread.join();
}

void StandInWorker::loop() {
    std::vector<char> buf(MSG_IN_SIZE);
    for (;;) {
        // Blocks until a request is handed off; the text is read up to its first NUL.
        takeRequest(buf.data(), buf.size());
        const std::string text(buf.data());
        if (text == kStop) {
            // The stop request is released too, so the hand-off is not left held.
            releaseRequest();
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mTaken.push_back(text);
        }
        mChanged.notify_all();
        if (mRunMillis <= 0) {
            releaseRequest();
        } else {
            // The state is set to CONN_HOST before the release, so it has changed by the time the
            // hand-off is free again.
            setSTATO(CONN_HOST);
            releaseRequest();
            setSTATO(TRAN_IN_CORSO);
            std::this_thread::sleep_for(std::chrono::milliseconds(mRunMillis));
            setSTATO(ATT_CONF);
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // The request counts as done only after the state has reached ATT_CONF, so waitDone
            // lets a test set the state without the worker changing it afterwards.
            ++mDone;
        }
        mChanged.notify_all();
    }
}

std::vector<std::string> StandInWorker::taken() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mTaken;
}

// The wait is bounded by kWaitSeconds (30 s) and ends as soon as the predicate holds.
bool StandInWorker::waitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, std::chrono::seconds(kWaitSeconds),
                             [&] { return mTaken.size() >= count; });
}

bool StandInWorker::waitDone(std::size_t count) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, std::chrono::seconds(kWaitSeconds),
                             [&] { return mDone >= count; });
}

std::string handedOverText() {
    ScopedLock lock(&msg_in_mutex);
    // strnlen keeps the read inside sMSG_IN even when it holds no NUL.
    return std::string(sMSG_IN, strnlen(sMSG_IN, sizeof sMSG_IN));
}

void resetShared(const char* ticket) {
    while (isRequestPending()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    setSTATO(STATO_INIZIALE);
    setTicket(ticket);
}

}  // namespace submittest
