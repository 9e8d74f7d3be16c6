// Sending the stored notifications again against the SSA host simulator: sealed rows and rows
// stored in clear by an earlier version, damaged rows set aside, each row deleted on its own
// answer, the order of a run (rows stored since the last exchange began first, whatever the
// table holds; rows that keep failing take their turns, none starves) and how a failed exchange
// ends the row or the run.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hostlink/NotificationResend.h"
#include "hostlink/ssa_builder_records.h"
#include "hostlink/ssa_link_fixture.h"
#include "hostlink/ssa_log_lines.h"
#include "hostlink/ssa_pending_rows.h"
#include "log/SealedText.h"

namespace {

using Server::NotificationResend;
using Server::Ssa;
using sim::SsaStep;
using testsupport::RecordingLogger;
using namespace ssatest;

// More rows than one reading of the table hands to a run, and more failing rows than the link
// remembered once (four readings' worth).
constexpr int kManyRows = 4 * static_cast<int>(NotificationResend::BATCH_MOST) + 200;

// The link's receive wait while the test stores a row: far longer than the store takes.
constexpr int kSilentWaitSec = 3;

class NotificationResendRun : public SsaLinkTest {
  protected:
    // A new link (and resend) on the same host, nothing remembered.
    void renewLink() {
        resend.reset();
        ssa.reset(newLink());
        resend.reset(new NotificationResend(*ssa));
    }
    // count records marked <prefix><i>; in turn.
    static std::vector<std::string> marked(const std::string& prefix, int count) {
        std::vector<std::string> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back(CLEAR_RECORD + prefix + std::to_string(i) + ";");
        return rows;
    }

    std::unique_ptr<NotificationResend> resend{new NotificationResend(*ssa)};
};

// A record stored sealed goes on the wire, when the resend opens it, byte for byte as its
// first attempt did: the host never sees the seal.
TEST_F(NotificationResendRun, AResentRecordGoesOnTheWireAsItsFirstAttempt) {
    for (const std::string& record : {CIPHERED_RECORD, CLEAR_RECORD}) {
        testsupport::resetHome();
        ASSERT_TRUE(PendingTables::create(nullptr));
        const int before = host.connections();
        host.push(SsaStep::answer("KO"));
        host.push(SsaStep::answer("OK"));
        EXPECT_EQ(send(record), 0);
        ASSERT_EQ(pendingRows().size(), 1u);
        EXPECT_TRUE(SealedText::isSealed(pendingRows()[0]));
        EXPECT_EQ(resend->SendFailTCPMsg(0), 1);
        ASSERT_TRUE(host.waitServed(before + 2, 5000));
        const auto got = host.received();
        ASSERT_EQ(got.size(), static_cast<std::size_t>(before + 2));
        EXPECT_EQ(got[before + 1].raw, got[before].raw) << record;
        EXPECT_TRUE(got[before + 1].checkOk);
        EXPECT_TRUE(pendingRows().empty());
    }
}

// A stored record whose data hold the length placeholder "&&&" (a receipt line) or a "***" field
// reaches the host with its data as stored: only the head's placeholder takes the length.
TEST_F(NotificationResendRun, AStoredRecordsDataReachTheHostAsStored) {
    const std::string clearData = "20240307;120000;RECEIPT &&& X\nTOTALE &&&;&&&;RANGHI;";
    const std::string cipheredData = "20240307;120000;***;" + CARD + ";****;RANGHI;";
    const std::string clear = "PEL-!-ZQLV.LIBR2;" + RUPP + ";&&&;" + clearData;
    const std::string ciphered = "PEL-!-ZQLV.LIBR;" + RUPP + ";***;" + cipheredData;
    host.push(SsaStep::answer("KO"));
    host.push(SsaStep::answer("KO"));
    EXPECT_EQ(send(clear), 0);
    EXPECT_EQ(send(ciphered), 0);
    ASSERT_EQ(pendingRows().size(), 2u);
    host.push(SsaStep::answer("OK"));
    host.push(SsaStep::answer("OK"));
    EXPECT_EQ(resend->SendFailTCPMsg(0), 1);
    ASSERT_TRUE(host.waitServed(4, 5000));
    const auto got = host.received();
    ASSERT_EQ(got.size(), 4u);
    char length[8];
    std::snprintf(length, sizeof length, "%03zu", clear.size() + 2);
    for (std::size_t i : {0u, 2u}) {
        EXPECT_TRUE(got[i].checkOk);
        EXPECT_EQ(got[i].clear, "PEL-!-ZQLV.LIBR2;" + RUPP + ";" + length + ";" + clearData);
    }
    for (std::size_t i : {1u, 3u}) {
        EXPECT_TRUE(got[i].checkOk);
        EXPECT_EQ(got[i].clear.substr(38), cipheredData);
    }
    EXPECT_TRUE(pendingRows().empty());
}

// Sealed rows and rows stored in clear by an earlier version are sent alike, in ID order; a
// refused row stays exactly as it was stored; a row that holds no record is set aside.
TEST_F(NotificationResendRun, ResendInIdOrderDeletesOnlyTheDelivered) {
    const std::string a =
        SealedText::seal("PEL-!-ZQLV.LIBR2;" + RUPP + ";&&&;A;" + std::string(100, 'a') + ";");
    const std::string b = "UNMARKED;" + RUPP + ";&&&;B;";
    const std::string c =
        SealedText::seal("PEL-!-ZQLV.LIBR2;" + RUPP + ";&&&;C;" + std::string(100, 'c') + ";");
    const std::string d = asStored(CIPHERED_RECORD);  // in clear, as an earlier version kept it
    const std::string e = SealedText::seal("UNMARKED;" + RUPP + ";&&&;E;");
    for (const std::string& r : {a, b, c, d, e}) insertRow(r);
    host.push(SsaStep::answer("OK"));
    host.push(SsaStep::answer("KO"));
    host.push(SsaStep::answer("OK"));

    EXPECT_EQ(resend->SendFailTCPMsg(0), 1);
    ASSERT_TRUE(host.waitServed(3, 5000));
    auto got = host.received();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NE(got[0].clear.find(";A;" + std::string(100, 'a') + ";"), std::string::npos);
    EXPECT_NE(got[1].clear.find(";C;" + std::string(100, 'c') + ";"), std::string::npos);
    EXPECT_EQ(got[2].type, "PEL-!-ZQLV.LIBR");
    EXPECT_NE(got[2].clear.find(CARD), std::string::npos);
    for (const auto& r : got) EXPECT_EQ(r.raw.find(SealedText::MARKER), std::string::npos);
    // Delivered rows are gone, unmarked ones set aside; the refused one waits for the next run.
    EXPECT_EQ(pendingRows(), std::vector<std::string>{c});
    EXPECT_EQ(log->count('I', "Deleting Record from Table return value is 1"), 2);
    const std::string reason = "not a notification record";
    EXPECT_EQ(ssatest::setAsideRows(),
              (std::vector<ssatest::SetAside>{{2, b, reason}, {5, e, reason}}));
    EXPECT_TRUE(log->has('I', "-------START SENDING PENDING TRANSACTIONS -------"));
    EXPECT_TRUE(log->has('I', "-------END SENDING PENDING TRANSACTIONS -------"));

    // An unreachable host: nothing delivered, nothing lost, nothing stored twice.
    host.refuse();
    EXPECT_EQ(resend->SendFailTCPMsg(0), 1);
    EXPECT_EQ(pendingRows(), std::vector<std::string>{c});
}

// Rows that can never be sent as they stand: sealed ones changed on disk (a middle block that
// holds the card number, the block of the record's head, the check digits), one sealed by an
// earlier version whose head no longer reads, one in clear whose head was damaged, and a sealed
// text that does not open. None reaches the host: each is moved aside as it was stored, with
// one ERROR line naming its ID, and every good row around them is delivered in the same run.
TEST_F(NotificationResendRun, DamagedRowsAreSetAsideAndTheRowsAfterThemDelivered) {
    const std::string card = "4999000011112222";
    const std::string record = "PEL-!-ZQLV.LIBR2;" + RUPP + ";&&&;20240307;120000;000001000;" +
                               card + ";" + std::string(60, 'r') + ";";
    const std::string sealed = SealedText::seal(record);
    const std::size_t body = std::string(SealedText::MARKER).size();
    const std::size_t separator = sealed.find(SealedText::CHECK_SEPARATOR);
    // In the chain, a digit of the block before the card number's changes the card's first
    // digit ("4999..." read as "8999..." or the like).
    const std::size_t cardDigit =
        body + 2 * (std::string(SealedText::CHECKED_TAG).size() + record.find(card));
    auto changed = [](std::string text, std::size_t at) {
        text[at] = text[at] == '8' ? '9' : '8';
        return text;
    };
    const std::string oldSealedHead =
        testsupport::sealedWithoutCheck("PEL-!-ZQLV.LIBR2;" + RUPP + ";&&#;OLD;");
    const std::string clearHead = "PEL-!-ZQLV.LIBR2;" + RUPP.substr(1) + ";&&&;CLEAR;";
    struct Damaged {
        const char* name;
        std::string row;
        std::string reason;
    };
    const std::vector<Damaged> damaged = {
        {"card number's block", changed(sealed, cardDigit), "integrity check failed"},
        {"head block", changed(sealed, body + 16 + 4), "integrity check failed"},
        {"check digits", changed(sealed, separator + 5), "integrity check failed"},
        {"earlier sealed row, head", oldSealedHead, "not a notification record"},
        {"clear row, head", clearHead, "not a notification record"},
        {"does not open", std::string(SealedText::MARKER) + "0123456789abcdef",
         "cannot be deciphered"},
        // Within the longest record, but not once the frame widens its placeholder.
        {"enciphered, too long once framed", SealedText::seal(cipheredUnframed()),
         "record over 4999 characters"},
        {"clear, too long", SealedText::seal(CLEAR_RECORD + std::string(5000, 'L') + ";"),
         "record over 4999 characters"},
    };
    std::vector<std::string> rows;
    std::vector<std::string> good;
    for (const Damaged& d : damaged) {
        ASSERT_NE(d.row, sealed) << d.name;
        good.push_back(CLEAR_RECORD + "GOOD" + std::to_string(good.size()) + ";");
        rows.push_back(good.back());
        rows.push_back(d.row);
    }
    // A row an earlier version sealed without a check, whole as the builders write a record.
    std::string oldRecord = ssatest::builderRecords()[0].text;
    oldRecord.replace(oldRecord.find("ACQUISTO"), 8, "GOOD-OLD-SEAL");
    good.push_back(testsupport::sealedWithoutCheck(oldRecord));
    rows.push_back(good.back());
    insertRows(rows);
    for (std::size_t i = 0; i < good.size(); ++i) host.push(SsaStep::answer("OK"));

    EXPECT_EQ(resend->SendFailTCPMsg(0), 1);
    ASSERT_TRUE(host.waitServed(static_cast<int>(good.size()), 20000));
    const auto got = host.received();
    ASSERT_EQ(got.size(), good.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(got[i].checkOk);
        const std::string mark =
            i + 1 < got.size() ? "GOOD" + std::to_string(i) + ";" : std::string("GOOD-OLD-SEAL");
        EXPECT_NE(got[i].clear.find(mark), std::string::npos) << got[i].clear;
        EXPECT_EQ(got[i].clear.find("4999"), std::string::npos);
        EXPECT_EQ(got[i].clear.find("8999"), std::string::npos);
    }
    EXPECT_TRUE(pendingRows().empty());
    std::vector<ssatest::SetAside> expected;
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        const long id = static_cast<long>(2 * i + 2);
        expected.push_back({id, damaged[i].row, damaged[i].reason});
        EXPECT_EQ(log->count('E', "Pending transaction " + std::to_string(id) + " not sent (" +
                                      damaged[i].reason + "): moved to T_Set_Aside_Transactions"),
                  1)
            << damaged[i].name;
    }
    EXPECT_EQ(ssatest::setAsideRows(), expected);
    EXPECT_EQ(log->count('E', "Pending transaction "), static_cast<int>(damaged.size()));
    EXPECT_EQ(testsupport::homeFilesHolding(card), std::vector<std::string>{});
}

// Rows an earlier version sealed without a check, damaged on disk: one digit changed in each
// block in turn (the initial block included), the text cut, a character that is no hexadecimal
// digit. Nothing vouches for such a row but the record it opens to: none reaches the host, each
// is moved aside as it was stored with its ERROR line, and the sound rows of the same format
// around them are delivered byte for byte.
TEST_F(NotificationResendRun, RowsSealedWithoutCheckDamagedInAnyBlockAreSetAsideAndNeverSent) {
    for (const ssatest::BuilderRecord& r : ssatest::builderRecords()) {
        SCOPED_TRACE(r.name);
        testsupport::resetHome();
        ASSERT_TRUE(PendingTables::create(nullptr));
        log = std::make_shared<RecordingLogger>();
        renewLink();
        const int before = host.connections();
        const std::string sound = testsupport::sealedWithoutCheck(r.text);
        std::vector<std::string> damaged;
        for (std::size_t at = 0; at < ssatest::cipherDigits(sound); at += ssatest::kBlockDigits)
            damaged.push_back(ssatest::withDigitChanged(
                sound, at + at / ssatest::kBlockDigits % ssatest::kBlockDigits));
        damaged.push_back(sound.substr(0, sound.size() - 3));
        std::string notHex = sound;
        notHex[notHex.size() / 2] = 'x';
        damaged.push_back(notHex);
        std::vector<std::string> rows = {sound};
        rows.insert(rows.end(), damaged.begin(), damaged.end());
        rows.push_back(sound);
        insertRows(rows);
        host.push(SsaStep::answer("OK"));
        host.push(SsaStep::answer("OK"));

        EXPECT_EQ(resend->SendFailTCPMsg(0), 1);
        ASSERT_TRUE(host.waitServed(before + 2, 10000));
        const auto got = host.received();
        ASSERT_EQ(got.size(), static_cast<std::size_t>(before + 2));
        EXPECT_EQ(got[before].raw, got[before + 1].raw);
        EXPECT_TRUE(got[before].checkOk);
        // The body after the head, whose placeholder took the length.
        const auto body = [](const std::string& record) {
            std::size_t at = 0;
            for (int n = 0; n < 3; ++n) at = record.find(';', at) + 1;
            return record.substr(at);
        };
        EXPECT_EQ(body(got[before].clear), body(r.text));
        EXPECT_TRUE(pendingRows().empty());
        const std::vector<ssatest::SetAside> aside = ssatest::setAsideRows();
        ASSERT_EQ(aside.size(), damaged.size());
        for (std::size_t i = 0; i < aside.size(); ++i) {
            EXPECT_EQ(aside[i].pendingId, static_cast<long>(i + 2));
            EXPECT_EQ(aside[i].text, damaged[i]);
            EXPECT_EQ(
                log->count('E', "Pending transaction " + std::to_string(i + 2) + " not sent (" +
                                    aside[i].reason + "): moved to T_Set_Aside_Transactions"),
                1);
        }
    }
}

// A row that cannot be moved aside (the database busy with another writer) stays in the table
// as it is, with its ERROR line, and the run still delivers the rows after it.
TEST_F(NotificationResendRun, ARowThatCannotBeMovedAsideStaysAndTheRunGoesOn) {
    ssa->setStoreBusyTimeout(0);
    const std::string broken = std::string(SealedText::MARKER) + "0123456789abcdef";
    insertRows({broken, CLEAR_RECORD});
    sqlite3* locker = nullptr;
    sqlite3_open(PendingTables::dbPath().c_str(), &locker);
    ASSERT_EQ(sqlite3_exec(locker, "begin immediate;", nullptr, nullptr, nullptr), SQLITE_OK);
    SsaStep answer = SsaStep::answer("OK");
    answer.held = true;
    host.push(answer);
    std::thread run([&] { resend->SendFailTCPMsg(0); });
    // The move has failed once the link is waiting for the host's answer: let the lock go.
    ASSERT_TRUE(host.waitHolding(10000));
    sqlite3_exec(locker, "rollback;", nullptr, nullptr, nullptr);
    sqlite3_close(locker);
    host.release();
    run.join();
    EXPECT_EQ(host.received().size(), 1u);
    EXPECT_EQ(pendingRows(), std::vector<std::string>{broken});
    EXPECT_TRUE(log->has('E',
                         "Pending transaction 1 not sent (cannot be deciphered): left in "
                         "the table, it could not be moved aside: "));
    EXPECT_TRUE(ssatest::setAsideRows().empty());
}

// A host that takes a row and never answers ends the run at that row (the rows after it would
// wait as long if the host is down); the row is remembered as failing, so the next run sends the
// others first and it last.
TEST_F(NotificationResendRun, ARowWithoutAnswerEndsTheRunAndGoesLastInTheNext) {
    ssa->setReceiveWait(SHORT_RECEIVE_WAIT_SEC);
    const std::vector<std::string> rows = {CLEAR_RECORD + "1;", CLEAR_RECORD + "2;",
                                           CLEAR_RECORD + "3;"};
    insertRows(rows);
    host.push(SsaStep::silence());
    EXPECT_EQ(resend->SendFailTCPMsg(0), 1);
    EXPECT_EQ(host.connections(), 1);
    EXPECT_EQ(pendingRows(), rows);

    host.stepWhen(";1;", SsaStep::silence());
    EXPECT_EQ(resend->SendFailTCPMsg(0), 1);
    EXPECT_EQ(pendingRecords(), std::vector<std::string>{rows[0]});
    EXPECT_EQ(marksOf(host.received()), (std::vector<std::string>{"1;", "2;", "3;", "1;"}));
}

// A failure that belongs to one row (the host closes the connection without a byte, answers
// KO, garbage or half an answer) leaves that row stored and moves the run on: the
// row after it is delivered in the same run.
TEST_F(NotificationResendRun, ARowWhoseOwnExchangeFailsStaysAndTheRunGoesOn) {
    const struct {
        const char* name;
        bool drop;
        SsaStep step;
    } rows[] = {
        {"closed without a byte", true, SsaStep::answer("OK")},
        {"KO", false, SsaStep::answer("KO")},
        {"garbage", false, SsaStep::rawAnswer("garbage that is no answer")},
        {"half an answer", false, SsaStep::closeMidAnswer()},
        {"part of an answer, then silence", false, SsaStep::partThenSilence()},
    };
    const std::string failing = CLEAR_RECORD + "FAILING;";
    const std::string next = CLEAR_RECORD + "NEXT;";
    for (const auto& r : rows) {
        testsupport::resetHome();
        ASSERT_TRUE(PendingTables::create(nullptr));
        insertRows({failing, next});
        renewLink();
        ssa->setReceiveWait(SHORT_RECEIVE_WAIT_SEC);
        const std::size_t before = host.received().size();
        host.dropWhen(r.drop ? ";FAILING;" : "");
        if (!r.drop) host.push(r.step);
        host.push(SsaStep::answer("OK"));
        EXPECT_EQ(resend->SendFailTCPMsg(0), 1) << r.name;
        EXPECT_EQ(pendingRecords(), std::vector<std::string>{failing}) << r.name;
        const auto got = host.received();
        ASSERT_EQ(got.size(), before + 2) << r.name;
        EXPECT_NE(got[before + 1].clear.find(";NEXT;"), std::string::npos) << r.name;
    }
}

// The IDs of the table are reused after deletes: a row stored after a failing one, with an ID
// below the rows the last run delivered, is sent before the failing row in the next run.
TEST_F(NotificationResendRun, ARowStoredAfterAFailingOneGoesFirstWhateverItsId) {
    const std::string failing = CLEAR_RECORD + "FAILING;";
    insertRows({failing, CLEAR_RECORD + "G;", CLEAR_RECORD + "H;"});
    host.dropWhen(";FAILING;");
    EXPECT_EQ(resend->SendFailTCPMsg(0), 1);
    ASSERT_EQ(pendingRecords(), std::vector<std::string>{failing});
    insertRow(CLEAR_RECORD + "NEW;");  // takes ID 2, freed by G
    EXPECT_EQ(resend->SendFailTCPMsg(0), 1);
    EXPECT_EQ(pendingRecords(), std::vector<std::string>{failing});
    EXPECT_EQ(marksOf(host.received()),
              (std::vector<std::string>{"FAILING;", "G;", "H;", "NEW;", "FAILING;"}));
}

// A row leaves the table right after its own valid answer, before the next row is answered:
// a run cut short sends again at most the row whose answer was under way.
TEST_F(NotificationResendRun, EachRowIsDeletedOnItsOwnAnswer) {
    const std::vector<std::string> rows = {CLEAR_RECORD + "A;", CLEAR_RECORD + "B;",
                                           CLEAR_RECORD + "C;"};
    insertRows(rows);
    host.push(SsaStep::answer("OK"));
    SsaStep held = SsaStep::answer("OK");
    held.held = true;
    host.push(held);
    std::thread run([&] { resend->SendFailTCPMsg(0); });
    ASSERT_TRUE(host.waitHolding(10000));
    EXPECT_EQ(pendingRecords(), (std::vector<std::string>{rows[1], rows[2]}));
    host.release();
    run.join();
    EXPECT_TRUE(pendingRows().empty());
    EXPECT_EQ(log->count('I', "Deleting Record from Table return value is 1"), 3);
}

// Rows stored while a run goes on go before the rest of it, found by what is new: a new record
// waits at most for the exchange under way.
TEST_F(NotificationResendRun, RowsStoredDuringARunGoBeforeTheRestOfIt) {
    insertRows({CLEAR_RECORD + "A;", CLEAR_RECORD + "B;", CLEAR_RECORD + "C;"});
    SsaStep held = SsaStep::answer("OK");
    held.held = true;
    host.push(held);
    std::thread run([&] { resend->SendFailTCPMsg(0); });
    ASSERT_TRUE(host.waitHolding(10000));
    insertRows({CLEAR_RECORD + "NEW1;", CLEAR_RECORD + "NEW2;"});
    host.release();
    run.join();
    EXPECT_TRUE(pendingRows().empty());
    EXPECT_EQ(marksOf(host.received()),
              (std::vector<std::string>{"A;", "NEW1;", "NEW2;", "B;", "C;"}));
}

// A row the host answered whose delete the database refuses (another connection holds it past
// the busy wait) is never sent again: its delivery is told once, and the next run deletes it
// before it sends anything.
TEST_F(NotificationResendRun, ADeliveredRowWhoseDeleteFailsIsDeletedNextRunAndNeverSentAgain) {
    const int shortBusyMs = 200;
    ssa->setStoreBusyTimeout(shortBusyMs);
    insertRows({CLEAR_RECORD + "A;", CLEAR_RECORD + "B;"});
    std::atomic<int> told{0};
    resend->setDeliveredRow([&told](const std::string&, const char*) { ++told; });
    SsaStep held = SsaStep::answer("OK", "RANGHI_CODE", "05");
    held.held = true;
    host.push(held);
    std::thread run([&] { resend->SendFailTCPMsg(0); });
    ASSERT_TRUE(host.waitHolding(10000));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(PendingTables::dbPath().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "begin exclusive;", nullptr, nullptr, nullptr), SQLITE_OK);
    host.release();
    // Row B is answered too; neither delete can get the database.
    while (host.received().size() < 2u || told < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    run.join();
    EXPECT_EQ(told, 2);
    EXPECT_TRUE(log->has('E', "Delivered transaction 1 not deleted, it will not be sent again"));
    // Before the database is free a run sends neither again.
    EXPECT_EQ(resend->SendFailTCPMsg(0), 1);
    sqlite3_exec(other, "commit;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(host.received().size(), 2u);
    EXPECT_EQ(pendingRows().size(), 2u);

    insertRow(CLEAR_RECORD + "C;");
    EXPECT_EQ(resend->SendFailTCPMsg(0), 1);
    EXPECT_TRUE(pendingRows().empty());
    const auto got = host.received();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NE(got[2].clear.find(";C;"), std::string::npos);
    EXPECT_EQ(told, 3);
}

// The run holds no database lock while it waits for the host: a notification that fails
// meanwhile is stored in the table, not in the day file, and the run sends it next.
TEST_F(NotificationResendRun, NotificationStoredDuringAResendRunLandsInTheTable) {
    insertRow(CLEAR_RECORD + "OLD;");
    SsaStep slow = SsaStep::answer("OK");
    slow.chunks = {10};
    slow.pauseMs = 800;
    host.push(slow);
    std::thread run([&] { resend->SendFailTCPMsg(0); });
    for (int waited = 0; waited < 5000 && host.connections() == 0; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Ssa unreachable(1, "127.0.0.1", "2024", log);  // nothing listens on port 1
    std::vector<char> out(2048, 0);
    EXPECT_EQ(unreachable.sendTransactions(CLEAR_RECORD + "NEW;", true, out.data()), 0);
    run.join();
    EXPECT_TRUE(log->has('I', "Message successfully saved to DB (Pending Transactions)"));
    EXPECT_FALSE(log->has('I', "SaveFailMsgToFile"));
    EXPECT_EQ(marksOf(host.received()), (std::vector<std::string>{"OLD;", "NEW;"}));
    EXPECT_TRUE(pendingRows().empty());
}

TEST_F(NotificationResendRun, ResendWithoutTheTable) {
    testsupport::resetHome();
    EXPECT_EQ(resend->SendFailTCPMsg(0), 1);
    EXPECT_TRUE(log->has('E', "Exception in SendFailTCPMsg - Error Code: "));
    EXPECT_TRUE(log->has('E', "T_Pending_Transactions"));
}

// A run goes past any number of rows that cannot be sent: every unmarked row of a table larger
// than one reading is set aside in one run.
TEST_F(NotificationResendRun, ARunGoesOnPastOneReadingsRows) {
    std::vector<std::string> rows;
    const int count = static_cast<int>(NotificationResend::BATCH_MOST) + 2;
    for (int i = 0; i < count; ++i) rows.push_back("UNMARKED;" + std::to_string(i) + ";");
    insertRows(rows);
    EXPECT_EQ(resend->SendFailTCPMsg(0), 1);
    EXPECT_TRUE(pendingRows().empty());
    EXPECT_EQ(ssatest::setAsideRows().size(), static_cast<std::size_t>(count));
    EXPECT_EQ(resend->SendFailTCPMsg(0), 0);
    EXPECT_TRUE(log->has('I', "Pending transactions are not present for sending"));
    EXPECT_EQ(host.connections(), 0);
}

// However many rows the host keeps refusing, a row stored after them goes first in the next run,
// and every refused row is tried again in each run, the one tried longest ago first.
TEST_F(NotificationResendRun, RowsTheHostKeepsRefusingNeitherStarveANewerOneNorEachOther) {
    const std::vector<std::string> refused = marked("R", kManyRows);
    insertRows(refused);
    host.setDefault(SsaStep::answer("KO"));
    host.stepWhen(";GOOD", SsaStep::answer("OK"));
    EXPECT_EQ(resend->SendFailTCPMsg(0), 1);
    ASSERT_EQ(host.received().size(), refused.size());
    insertRows({CLEAR_RECORD + "GOOD0;", CLEAR_RECORD + "GOOD1;"});
    EXPECT_EQ(resend->SendFailTCPMsg(0), 1);
    EXPECT_EQ(resend->SendFailTCPMsg(0), 1);
    EXPECT_EQ(pendingRows(), refused);

    const std::vector<std::string> marks = marksOf(host.received());
    ASSERT_EQ(marks.size(), 3 * refused.size() + 2);
    // The second run: the new rows first, then every refused row in the order it was tried.
    const auto second = marks.begin() + static_cast<long>(refused.size());
    EXPECT_EQ(std::vector<std::string>(second, second + 2),
              (std::vector<std::string>{"GOOD0;", "GOOD1;"}));
    const std::vector<std::string> first(marks.begin(), second);
    EXPECT_EQ(std::vector<std::string>(second + 2, second + 2 + static_cast<long>(refused.size())),
              first);
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), refused.size());
}

// A row stored while a run goes over a backlog larger than one reading goes at the next
// exchange, wherever the run is.
TEST_F(NotificationResendRun, ARowStoredDuringALongRunGoesAtTheNextExchange) {
    const int backlog = 2 * static_cast<int>(NotificationResend::BATCH_MOST);
    const int heldAt = static_cast<int>(NotificationResend::BATCH_MOST) + 20;
    insertRows(marked("B", backlog));
    SsaStep held = SsaStep::answer("OK");
    held.held = true;
    host.stepWhen(";B" + std::to_string(heldAt) + ";", held);
    std::thread run([&] { resend->SendFailTCPMsg(0); });
    ASSERT_TRUE(host.waitHolding(20000));
    insertRow(CLEAR_RECORD + "NEW;");
    host.release();
    run.join();
    EXPECT_TRUE(pendingRows().empty());
    const std::vector<std::string> marks = marksOf(host.received());
    ASSERT_EQ(marks.size(), static_cast<std::size_t>(backlog + 1));
    EXPECT_EQ(marks[heldAt], "B" + std::to_string(heldAt) + ";");
    EXPECT_EQ(marks[heldAt + 1], "NEW;");
}

// More rows stored during one exchange than one look at the new rows takes: all of them go
// before the older rows, in storing order, the rest found at the next look.
TEST_F(NotificationResendRun, MoreRowsStoredDuringOneExchangeThanOneLookTakesAllGoFirst) {
    const int burst = static_cast<int>(NotificationResend::BATCH_MOST) + 10;
    insertRows({CLEAR_RECORD + "A;", CLEAR_RECORD + "B;"});
    SsaStep held = SsaStep::answer("OK");
    held.held = true;
    host.push(held);
    std::thread run([&] { resend->SendFailTCPMsg(0); });
    ASSERT_TRUE(host.waitHolding(10000));
    const std::vector<std::string> stored = marked("N", burst);
    insertRows(stored);
    host.release();
    run.join();
    EXPECT_TRUE(pendingRows().empty());
    std::vector<std::string> expected{"A;"};
    for (int i = 0; i < burst; ++i) expected.push_back("N" + std::to_string(i) + ";");
    expected.push_back("B;");
    EXPECT_EQ(marksOf(host.received()), expected);
}

// A run that ends on a host that keeps silent is followed at once by one over the rows stored
// meanwhile, which go first, as often as that run ends the same way; the silent rows go after
// the others from then on.
TEST_F(NotificationResendRun, RowsStoredWhileTheHostKeptSilentGoRightAfter) {
    ssa->setReceiveWait(kSilentWaitSec);
    insertRows(marked("S", 2));
    SsaStep silent = SsaStep::silence();
    silent.held = true;
    host.stepWhen(";S0;", silent);
    host.stepWhen(";NEW0;", silent);
    std::atomic<bool> stays{false};
    std::thread run([&] { stays = resend->resend(NotificationResend::Scope::All); });
    // The run over the row stored meanwhile meets a silent host too: one more follows it.
    for (std::size_t round = 0; round < 2; ++round) {
        ASSERT_TRUE(host.waitReceived(round + 1, 20000));
        ASSERT_TRUE(host.waitHolding(20000));
        insertRow(CLEAR_RECORD + "NEW" + std::to_string(round) + ";");
        host.release();
    }
    run.join();
    EXPECT_TRUE(stays);
    EXPECT_EQ(marksOf(host.received()), (std::vector<std::string>{"S0;", "NEW0;", "NEW1;", "S1;"}));
    EXPECT_EQ(pendingRecords(),
              (std::vector<std::string>{CLEAR_RECORD + "S0;", CLEAR_RECORD + "NEW0;"}));
}

// Only a row's own failure sends it after the others: a row a down host never took keeps its
// place before a row the host refused. A run between the records of an upload sends the rows
// stored since the last exchange began and nothing else, without reading the whole table.
TEST_F(NotificationResendRun, ARowTheHostWasDownForKeepsItsPlaceAndAnUploadsRunTakesOnlyNewRows) {
    insertRow(CLEAR_RECORD + "REFUSED;");
    host.push(SsaStep::answer("KO"));
    EXPECT_EQ(resend->SendFailTCPMsg(0), 1);
    insertRow(CLEAR_RECORD + "UNTRIED;");
    host.refuse();
    EXPECT_EQ(resend->SendFailTCPMsg(0), 1);
    EXPECT_EQ(log->count('I', "Unable to connect with server"), 1);  // the run ended there
    host.listenAgain();
    insertRow(CLEAR_RECORD + "NEW;");
    host.push(SsaStep::answer("OK"));
    resend->resend(NotificationResend::Scope::NewOnly);
    EXPECT_EQ(log->count('I', "Checking Pending transactions for sending"), 2);
    host.push(SsaStep::answer("OK"));
    host.push(SsaStep::answer("OK"));
    EXPECT_EQ(resend->SendFailTCPMsg(0), 1);
    EXPECT_EQ(marksOf(host.received()),
              (std::vector<std::string>{"REFUSED;", "NEW;", "UNTRIED;", "REFUSED;"}));
    EXPECT_TRUE(pendingRows().empty());
}

// resend() tells whether rows stay in the table: the sender tries again later only then.
TEST_F(NotificationResendRun, DeliverTellsWhetherRowsStay) {
    const struct {
        const char* name;
        int rows;
        const char* firstAnswer;
        bool stays;
    } cases[] = {
        {"nothing stored", 0, "OK", false},
        {"every row delivered", 2, "OK", false},
        {"a row refused", 2, "KO", true},
    };
    for (const auto& c : cases) {
        testsupport::resetHome();
        ASSERT_TRUE(PendingTables::create(nullptr));
        renewLink();
        insertRows(marked("D", c.rows));
        for (int i = 0; i < c.rows; ++i) host.push(SsaStep::answer(i == 0 ? c.firstAnswer : "OK"));
        EXPECT_EQ(resend->resend(NotificationResend::Scope::All), c.stays) << c.name;
    }
}

// A program that stops ends the run between two exchanges: the rows after stay for its next
// start.
TEST_F(NotificationResendRun, AStoppingProgramEndsTheRunBetweenTwoExchanges) {
    const std::vector<std::string> rows = marked("T", 3);
    insertRows(rows);
    bool stop = false;
    resend->setStopping([&stop] { return stop; });
    resend->setDeliveredRow([&stop](const std::string&, const char*) { stop = true; });
    EXPECT_TRUE(resend->resend(NotificationResend::Scope::All));
    EXPECT_EQ(marksOf(host.received()), std::vector<std::string>{"T0;"});
    EXPECT_EQ(pendingRecords(), std::vector<std::string>(rows.begin() + 1, rows.end()));
}

// A row that leaves the table during a run (set aside, or delivered by an earlier run whose
// delete failed) frees its ID: a row stored on that ID while the run goes on is new, and goes at
// the next exchange before the rest of the run.
TEST_F(NotificationResendRun, ARowStoredOnTheIdOfARowThatLeftDuringTheRunGoesNext) {
    const int shortBusyMs = 200;
    sqlite3* other = nullptr;
    std::size_t rowAt = 0;  // requests the host read before the row marked A
    // Holds the database from before the exchange of the row marked A to the end of the run.
    const auto holdFromRowA = [this, &other, &rowAt] {
        if (other == nullptr && host.received().size() == rowAt) {
            sqlite3_open(PendingTables::dbPath().c_str(), &other);
            sqlite3_exec(other, "begin exclusive;", nullptr, nullptr, nullptr);
        }
        return false;
    };
    // The host's rules stay: each case marks its rows apart.
    const struct {
        const char* name;
        bool deliveredBefore;  // else set aside
        std::string mark;
    } cases[] = {{"set aside", false, "S"}, {"delivered before, its delete failed", true, "D"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::resetHome();
        ASSERT_TRUE(PendingTables::create(nullptr));
        renewLink();
        ssa->setStoreBusyTimeout(shortBusyMs);
        host.setDefault(SsaStep::answer("KO"));
        // Rows 1 and 2 refused: they go last from now on. Row 3 leaves in the next run.
        const std::string first = c.mark + "1;";
        const std::string second = c.mark + "2;";
        insertRows({CLEAR_RECORD + first, CLEAR_RECORD + second});
        if (c.deliveredBefore) {
            insertRow(CLEAR_RECORD + "A;");
            host.stepWhen(";A;", SsaStep::answer("OK"));
            rowAt = host.received().size() + 2;
            resend->setStopping(holdFromRowA);
        }
        EXPECT_EQ(resend->SendFailTCPMsg(0), 1);
        if (other != nullptr) {
            sqlite3_exec(other, "commit;", nullptr, nullptr, nullptr);
            sqlite3_close(other);
            other = nullptr;
        }
        if (!c.deliveredBefore) insertRow("UNMARKED;" + RUPP + ";&&&;GONE;");
        ASSERT_EQ(pendingRows().size(), 3u);

        const std::size_t before = host.received().size();
        SsaStep held = SsaStep::answer("KO");
        held.held = true;
        host.stepWhen(";" + first, held);
        std::thread run([&] { resend->SendFailTCPMsg(0); });
        ASSERT_TRUE(host.waitHolding(10000));
        insertRow(CLEAR_RECORD + "NEW;");  // takes ID 3, freed
        host.release();
        run.join();
        const std::vector<std::string> marks = marksOf(host.received());
        EXPECT_EQ(std::vector<std::string>(marks.begin() + static_cast<long>(before), marks.end()),
                  (std::vector<std::string>{first, "NEW;", second}));
    }
}

}  // namespace
