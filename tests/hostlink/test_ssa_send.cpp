// Sending one notification end to end against the SSA host simulator, and storing it (sealed)
// when its delivery fails.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "hostlink/SsaServer.h"
#include "hostlink/ssa_link_fixture.h"
#include "hostlink/ssa_log_lines.h"
#include "hostlink/ssa_pending_rows.h"
#include "pacc/SocketException.h"
#include "support/sealed_records.h"

namespace {

using Server::Ssa;
using sim::SsaStep;
using namespace ssatest;

// Longer than any wait but the link's own, far shorter than that one.
const int SILENT_HOST_MS = 2500;

using SsaSend = SsaLinkTest;

TEST_F(SsaSend, OkWithCompanyCode) {
    host.push(SsaStep::answer("OK", "RANGHI_CODE", "05"));
    EXPECT_EQ(send(CIPHERED_RECORD), 1);
    EXPECT_STREQ(result.data(), "05");
    EXPECT_TRUE(pendingRows().empty());
    EXPECT_TRUE(ssatest::hasLine(*log, 'I',
                                 "[SsaServer] [sendTransactions]  *** Ending Message "
                                 "Sending process ***"));
    ASSERT_TRUE(host.waitServed(1, 5000));
    auto got = host.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].checkOk);
    EXPECT_TRUE(got[0].complete);
    EXPECT_EQ(got[0].clear.substr(38), "20240307;120000;000001000;" + CARD + ";RANGHI;");
}

TEST_F(SsaSend, ClearRecordIsSentByteForByte) {
    host.push(SsaStep::answer("OK"));
    EXPECT_EQ(send(CLEAR_RECORD), 1);
    ASSERT_TRUE(host.waitServed(1, 5000));
    auto got = host.received();
    ASSERT_EQ(got.size(), 1u);
    std::string expected = CLEAR_RECORD;
    expected.replace(expected.find("&&&"), 3, std::to_string(CLEAR_RECORD.size() + 2));
    EXPECT_EQ(got[0].clear, expected);
    EXPECT_TRUE(got[0].checkOk);
    EXPECT_STREQ(result.data(), "untouched");
}

TEST_F(SsaSend, UnreachableHostStoresTheRecord) {
    host.refuse();
    EXPECT_EQ(send(CIPHERED_RECORD), 0);
    EXPECT_STREQ(result.data(), "untouched");
    EXPECT_TRUE(ssatest::hasLine(*log, 'I',
                                 "[SsaServer] [sendTransactions] Unable to connect with "
                                 "server " +
                                     peer()));
    EXPECT_EQ(pendingRecords(), std::vector<std::string>{asStored(CIPHERED_RECORD)});
    EXPECT_EQ(testsupport::homeFilesHolding(CARD), std::vector<std::string>{});
}

TEST_F(SsaSend, KoAnswerStoresTheRecord) {
    host.push(SsaStep::answer("KO"));
    EXPECT_EQ(send(CLEAR_RECORD), 0);
    EXPECT_EQ(pendingRecords(), std::vector<std::string>{CLEAR_RECORD});
    EXPECT_TRUE(ssatest::hasLine(*log, 'W', "Notify Operazione Non Eseguita"));
}

TEST_F(SsaSend, HostClosingMidAnswerStoresTheRecord) {
    host.push(SsaStep::closeMidAnswer());
    EXPECT_EQ(send(CLEAR_RECORD), 0);
    EXPECT_EQ(pendingRecords(), std::vector<std::string>{CLEAR_RECORD});
}

// The link waits its whole receive wait for an answer (a short one here).
TEST_F(SsaSend, SilentHostStoresTheRecord) {
    ssa->setReceiveWait(SHORT_RECEIVE_WAIT_SEC);
    host.push(SsaStep::silence());
    EXPECT_EQ(send(CIPHERED_RECORD), 0);
    EXPECT_TRUE(ssatest::hasLine(*log, 'E', "Socket Timeout on Receive"));
    EXPECT_TRUE(ssatest::hasLine(*log, 'E', "Generic Exception"));
    EXPECT_EQ(pendingRows().size(), 1u);
}

// Without a wait of its own the link outwaits a host that stays silent for a few seconds and
// then closes: no receive time-out, the record is stored.
TEST_F(SsaSend, DefaultReceiveWaitOutlastsAFewSilentSeconds) {
    SsaStep silence = SsaStep::silence();
    silence.holdMs = SILENT_HOST_MS;
    host.push(silence);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(send(CIPHERED_RECORD), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(SILENT_HOST_MS));
    EXPECT_FALSE(ssatest::hasLine(*log, 'E', "Socket Timeout on Receive"));
    EXPECT_EQ(pendingRows().size(), 1u);
    EXPECT_EQ(Ssa::RECEIVE_WAIT_SEC, 20);  // the programs' wait
}

TEST_F(SsaSend, RecordLengthLimit) {
    std::string longest = CLEAR_RECORD + std::string(4999 - CLEAR_RECORD.size(), 'L');
    ASSERT_EQ(longest.size(), 4999u);
    EXPECT_EQ(send(longest + "X"), 0);
    EXPECT_TRUE(ssatest::hasLine(*log, 'E',
                                 "[SsaServer] [sendTransactions] ERRORE! Lunghezza del "
                                 "messaggio non gestita! max 5000"));
    EXPECT_TRUE(pendingRows().empty());
    // Never sent, never lost: kept whole aside.
    const std::vector<ssatest::SetAside> aside = ssatest::setAsideRows();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0].reason, "record over 4999 characters");
    std::string kept;
    ASSERT_TRUE(testsupport::openSealed(aside[0].text, kept));
    EXPECT_EQ(kept, longest + "X");
    EXPECT_EQ(host.connections(), 0);

    // The longest accepted records are framed whole, clear and enciphered.
    host.push(SsaStep::answer("OK"));
    host.push(SsaStep::answer("OK"));
    EXPECT_EQ(send(longest), 1);
    std::string cipheredLongest =
        CIPHERED_RECORD + std::string(4999 - CIPHERED_RECORD.size() - 1, 'C');
    EXPECT_EQ(send(cipheredLongest), 1);
    ASSERT_TRUE(host.waitServed(2, 5000));
    auto got = host.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0].complete && got[0].checkOk);
    EXPECT_EQ(got[0].raw.size(), 5002u);
    EXPECT_TRUE(got[1].complete && got[1].checkOk);
    EXPECT_EQ(got[1].clear.substr(38), cipheredLongest.substr(37));

    // One more and the widened placeholder does not fit: kept aside as over the limit, nothing
    // sent, never stored where a resend would try it again and again.
    const std::string unframed = ssatest::cipheredUnframed();
    ASSERT_EQ(unframed.size(), cipheredLongest.size() + 1);
    EXPECT_EQ(send(unframed), 0);
    EXPECT_EQ(host.connections(), 2);
    EXPECT_TRUE(pendingRows().empty());
    const std::vector<ssatest::SetAside> both = ssatest::setAsideRows();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].reason, "record over 4999 characters");
    ASSERT_TRUE(testsupport::openSealed(both[1].text, kept));
    EXPECT_EQ(kept, unframed);
    EXPECT_TRUE(log->has('E', "Notification record of 5000 characters not sent"));
}

// An answer whose first segment is shorter than its head is read whole: delivered once.
TEST_F(SsaSend, AnswerInShortPiecesIsDeliveredOnce) {
    SsaStep pieces = SsaStep::answer("OK");
    pieces.chunks = {10};
    host.push(pieces);
    EXPECT_EQ(send(CIPHERED_RECORD), 1);
    EXPECT_TRUE(pendingRows().empty());
    ASSERT_TRUE(host.waitServed(1, 5000));
    EXPECT_EQ(host.connections(), 1);
}

// The link closes the connection of a delivered record itself: a host that waits for the
// close is not kept waiting until the next record (the wait below is far past any close and far
// short of the host's own hold).
TEST_F(SsaSend, TheConnectionOfADeliveredRecordIsClosedByTheLink) {
    SsaStep held = SsaStep::answer("OK");
    held.after = SsaStep::After::Hold;
    held.holdMs = 60000;
    host.push(held);
    EXPECT_EQ(send(CIPHERED_RECORD), 1);
    EXPECT_TRUE(host.waitServed(1, 20000));
}

}  // namespace
