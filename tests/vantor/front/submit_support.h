// Helpers of the submit-handler tests: requests with their checksum, the listener on an ephemeral
// port and a stand-in worker on the hand-off.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/cash_register.h"

class SckSvr;

namespace submittest {

// One exchange on a fresh connection: every byte received until the server closes the
// connection (the handler has then finished).
using testsupport::exchange;
using testsupport::withChecksum;

// "ECR;" + fields, each closed by ';', + checksum.
std::string request(const std::vector<std::string>& fields);

// The listener on an ephemeral port of the loopback, served by its one pool thread.
class Listener {
  public:
    Listener();
    ~Listener();
    unsigned port() const { return mPort; }

  private:
    std::unique_ptr<SckSvr> mServer;
    unsigned mPort;
};

// Takes requests from the hand-off like the worker does. Passive (runMillis 0): takes and
// releases each one without touching the state, as for a code the worker does not run.
// Running: sets 102 when it takes a request, 103 while it "runs" for runMillis, then 105.
class StandInWorker {
  public:
    explicit StandInWorker(int runMillis = 0);
    ~StandInWorker();  // stops the loop through the hand-off itself

    // Copies taken so far, in order.
    std::vector<std::string> taken();
    // Waits (at most 5 s) until count requests were taken; false on time-out.
    bool waitFor(std::size_t count);
    // Waits (at most 5 s) until count requests were taken and the last one has run to its
    // end, so that the test may set the state itself again; false on time-out.
    bool waitDone(std::size_t count);

  private:
    void loop();

    int mRunMillis;
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<std::string> mTaken;
    std::size_t mDone = 0;  // requests run to their end
    std::thread mThread;
};

// sMSG_IN as it stands, read under msg_in_mutex.
std::string handedOverText();

// A clean hand-off and state: no pending request, state 0, TICKET set to ticket.
void resetShared(const char* ticket);

}  // namespace submittest
