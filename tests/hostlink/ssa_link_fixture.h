// The SSA link against the host simulator in a working directory of the test's own, for the
// tests of sending one notification and of resending the stored ones: the records they send,
// rows stored as an earlier run left them, and the link with its recording logger.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/PendingTables.h"
#include "hostlink/SsaServer.h"
#include "hostlink/ssa_pending_rows.h"
#include "sim/ssa_host_sim.h"
#include "support/recording_logger.h"
#include "support/test_home.h"

namespace ssatest {

const std::string RUPP = "X000000000002024";
const int SHORT_RECEIVE_WAIT_SEC = 1;
const std::string CARD = "4111111111111111";
const std::string CIPHERED_RECORD =
    "PEL-!-ZQLV.LIBR;" + RUPP + ";***;20240307;120000;000001000;" + CARD + ";RANGHI;";
const std::string CLEAR_RECORD = "PEL-!-ZQLV.LIBR2;" + RUPP + ";&&&;20240307;120000;000001000;" +
                                 CARD + ";" + std::string(120, 'r') + ";";

// An enciphered record of the longest length the link takes, whose frame would widen its
// length placeholder past it: one character longer than the longest the link frames.
inline std::string cipheredUnframed() {
    const std::size_t longest = 4999;
    return CIPHERED_RECORD + std::string(longest - CIPHERED_RECORD.size() - 1, 'C') + ";";
}

// The record as a store keeps it: an enciphered kind with its widened length placeholder.
inline std::string asStored(std::string record) {
    const std::size_t at = record.find(";***;");
    if (at != std::string::npos) record.replace(at, 5, ";****;");
    return record;
}

// The mark each request ends with (its last field and ';'), in the order the host read them.
inline std::vector<std::string> marksOf(const std::vector<sim::SsaReceived>& got) {
    std::vector<std::string> marks;
    for (const sim::SsaReceived& r : got)
        marks.push_back(r.clear.substr(r.clear.rfind(';', r.clear.size() - 2) + 1));
    return marks;
}

// A fresh working directory with the pending tables, the host simulator and a link to it.
class SsaLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::resetHome();
        ASSERT_TRUE(PendingTables::create(nullptr));
    }
    int send(const std::string& record, bool saveOnFail = true) {
        std::strcpy(result.data(), "untouched");
        return ssa->sendTransactions(record, saveOnFail, result.data());
    }
    std::string peer() const { return "127.0.0.1:" + std::to_string(host.port()); }
    Server::Ssa* newLink() {
        return new Server::Ssa(static_cast<int>(host.port()), "127.0.0.1", "2024", log);
    }

    sim::SsaHostSim host;
    std::shared_ptr<testsupport::RecordingLogger> log =
        std::make_shared<testsupport::RecordingLogger>();
    std::unique_ptr<Server::Ssa> ssa{newLink()};
    std::vector<char> result = std::vector<char>(2048, 0);
};

}  // namespace ssatest
