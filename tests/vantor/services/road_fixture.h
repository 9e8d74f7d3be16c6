// The cash-register road of vantor: the program runs as a child process on the test working
// directory against the host simulator, and the test drives it as a cash register over port
// 30101 (submit, poll the state, read the error code, error text and record).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/host_sim.h"
#include "support/child_process.h"

namespace roadtest {

// Field n (from 1) of a ';' answer; "" when missing.
std::string fieldOf(const std::string& answer, std::size_t n);
// Every ';' field of an answer.
std::vector<std::string> fieldsOf(const std::string& answer);
// The parts of text between sep, with an empty last part after a final sep.
std::vector<std::string> split(const std::string& text, char sep);
// True when a message body reads as pattern with its one '#' standing for the date-time of the
// message (eight digits, a blank, six digits).
bool bodyWithDateTime(const std::string& body, const std::string& pattern);

// Endpoints of the simulator when the gift key set is in use (startGift).
enum GiftEndpoint {
    MU_PRIMARY = 0,
    MU_BACKUP = 1,
    VAS_PRIMARY = 2,
    VAS_BACKUP = 3,
    NEW_PROTOCOL = 4
};
constexpr int kGiftEndpoints = 5;

// The gift key set: its own merchant, terminal and working keys.
extern const char kGiftMerchant[];
extern const char kGiftRupp[];
extern const char kGiftKeyTdes[];
extern const char kGiftKeyDes[];

// Record fields of "28" (from 0).
constexpr std::size_t kIdOper = 0;
constexpr std::size_t kTerminale = 7;
constexpr std::size_t kMsgEsito = 9;
constexpr std::size_t kRiga2 = 10;
constexpr std::size_t kMsgErr = 16;

// State of an operation that ended, and after 104 its error code ("26") and text ("27").
struct Outcome {
    int state;
    std::string code;
    std::string text;
};

class VantorRoad : public ::testing::Test {
  protected:
    // The simulator: endpoints answering under the MU key set of algo ("TDES" or "DES").
    void startSim(const char* algo = "TDES", int endpoints = 2);
    // vantor on a utility INI whose MU addresses are the simulator's endpoints 0 and 1, the
    // cipher algo, and the keys of extra on top.
    void startVantor(const char* algo = "TDES",
                     const std::map<std::string, std::string>& extra = {});
    // Both.
    void start(const char* algo = "TDES") {
        startSim(algo);
        startVantor(algo);
    }
    // vantor with the gift keys (triple or single DES) on the VAS endpoints, the new-protocol
    // host on its own endpoint, and the keys of extra on top.
    void startGift(const std::map<std::string, std::string>& extra = {},
                   const char* giftAlgo = "TDES");
    void TearDown() override;

    std::string ask(const std::string& body);
    // Submits a starting request; its answer must carry the result "0".
    void submit(const std::string& body);
    // Polls "25" until the operation has ended (state neither 102 nor 103).
    int finalState(double seconds = 10.0);
    std::string errorCode();
    std::string errorText();
    // The 17 record fields of "28".
    std::vector<std::string> record();
    // Runs one request to its end; the error code and text are read after a failure.
    Outcome run(const std::string& request);
    // The n-th request (from 0) an endpoint received, checked as a frame (enciphered unless
    // clear), and its clear body.
    hostsim::Received received(int endpoint, std::size_t n);
    std::string body(int endpoint, std::size_t n);

    std::unique_ptr<hostsim::HostSim> sim;
    std::unique_ptr<testsupport::ChildProcess> vantor;
    // The payment INI (EMV_didazizo.ini) startVantor writes beside the utility INI; none when
    // empty.
    std::string paymentIni;
};

}  // namespace roadtest
