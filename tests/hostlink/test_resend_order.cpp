// The order of a resend run: rows new since the sender last looked first, then the other rows
// the host has not read (those stored since the program began before those left from before
// it, each in ID order), then the failing ones, the one tried longest ago first and only once
// the retry pause has passed, one reading's worth at a time; an ID reused by a new row after a
// delete is a new row; the memory of failing rows covers every row however many; a delivered row
// whose delete failed is never sent again.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "hostlink/ResendOrder.h"

namespace {

using Server::ResendOrder;
using Scope = ResendOrder::Scope;

constexpr std::size_t kBatchMost = 3;

struct Stored {
    long id;
    std::string text;
};

// The IDs run holds, in the order it sends them (the run is emptied).
std::vector<long> drain(ResendOrder::Run& run) {
    std::vector<long> ids;
    ResendOrder::Row row;
    while (run.next(row)) ids.push_back(row.id);
    return ids;
}

// One reading of the table into run; the delivered rows a delete missed.
std::vector<long> readInto(ResendOrder& order, ResendOrder::Run& run,
                           const std::vector<Stored>& table) {
    ResendOrder::Reading reading = order.read(run);
    for (Stored row : table) reading.take(row.id, row.text);
    return reading.finish();
}

// The IDs of the batch a new run of scope reads from the table.
std::vector<long> runOf(ResendOrder& order, const std::vector<Stored>& table,
                        Scope scope = Scope::All) {
    ResendOrder::Run run(scope);
    readInto(order, run, table);
    return drain(run);
}

// A new row stored after a failing one goes first, whatever ID it got: an ID below the failing
// row's, one reused from a delivered row, or the failing row's own ID reused after its delete.
TEST(ResendOrder, ANewRowGoesBeforeTheFailingOnesWhateverItsId) {
    const struct {
        const char* name;
        std::vector<Stored> table;
        std::vector<long> expected;
    } rows[] = {
        {"a higher ID", {{2, "F"}, {5, "N"}}, {5, 2}},
        {"a lower ID", {{1, "N"}, {2, "F"}}, {1, 2}},
        {"the failing row's ID reused", {{2, "N"}}, {2}},
        {"the failing row's ID reused, a later row after it", {{2, "N"}, {7, "M"}}, {2, 7}},
    };
    for (const auto& r : rows) {
        ResendOrder order(kBatchMost);
        order.failed({2, "F"});
        EXPECT_EQ(runOf(order, r.table), r.expected) << r.name;
    }
}

// Failing rows take turns, the one tried longest ago first, one reading's worth at a time; a
// delivered row is forgotten, and rows not known to fail fill a reading before them.
TEST(ResendOrder, FailingRowsTakeTurnsOneReadingAtATime) {
    ResendOrder order(kBatchMost);
    const std::vector<Stored> failing = {{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}};
    for (const Stored& row : failing) order.failed({row.id, row.text});
    EXPECT_EQ(runOf(order, failing), (std::vector<long>{1, 2, 3}));
    order.failed({1, "A"});
    order.failed({2, "B"});
    EXPECT_EQ(runOf(order, failing), (std::vector<long>{3, 4, 1}));

    order.left(3);  // delivered: a plain row again if it ever came back
    EXPECT_EQ(runOf(order, failing), (std::vector<long>{3, 4, 1}));
    const std::vector<Stored> busy = {{1, "A"}, {5, "E"}, {6, "F"}, {7, "G"}};
    EXPECT_EQ(runOf(order, busy), (std::vector<long>{5, 6, 7}));
    // Rows 2 and 4 left the table without the sender (that reading missed them): forgotten, they
    // are plain rows if they ever come back.
    EXPECT_EQ(runOf(order, failing), (std::vector<long>{2, 3, 4}));
}

// Many more failing rows than one reading holds: a run that reads again after each batch meets
// every one of them once, the one tried longest ago first, and nothing is forgotten however many
// there are; a row stored meanwhile goes before all of them.
TEST(ResendOrder, EveryFailingRowIsTriedInTurnHoweverMany) {
    ResendOrder order(kBatchMost);
    std::vector<Stored> table;
    for (long id = 1; id <= 20; ++id) table.push_back({id, "F" + std::to_string(id)});
    for (auto it = table.rbegin(); it != table.rend(); ++it) order.failed({it->id, it->text});
    for (int round = 0; round < 2; ++round) {
        ResendOrder::Run run(Scope::All);
        std::vector<long> sent;
        for (;;) {
            readInto(order, run, table);
            ResendOrder::Row row;
            if (!run.next(row)) break;
            do {
                sent.push_back(row.id);
                order.failed(row);
            } while (run.next(row));
        }
        std::vector<long> expected;
        for (long id = 20; id >= 1; --id) expected.push_back(id);  // tried last first
        EXPECT_EQ(sent, expected) << "round " << round;
    }
    table.push_back({21, "NEW"});
    EXPECT_EQ(runOf(order, table), (std::vector<long>{21, 20, 19}));
}

// A run woken for the rows the host has not read leaves the failing rows out; one between the
// records of an upload takes only the rows new since the sender last looked.
TEST(ResendOrder, NarrowerRunsLeaveRowsOut) {
    ResendOrder order(kBatchMost);
    order.failed({2, "F"});
    EXPECT_EQ(runOf(order, {{2, "F"}, {5, "N"}}, Scope::Unread), (std::vector<long>{5}));
    EXPECT_EQ(runOf(order, {{2, "F"}}, Scope::Unread), (std::vector<long>{}));
    EXPECT_EQ(runOf(order, {{2, "F"}, {5, "N"}}), (std::vector<long>{5, 2}));
    // Row 5 is known now: only row 6 is new.
    EXPECT_EQ(runOf(order, {{2, "F"}, {5, "N"}, {6, "M"}}, Scope::NewOnly), (std::vector<long>{6}));
}

// Rows the host has not read keep their place whatever run took them: those stored since the
// program began (taken as new by a run that then ended) go before those left from before it,
// each group in ID order, and a row the host read and did not take goes last, in a run over
// every row only, and only once the retry pause has passed since its last try.
TEST(ResendOrder, RowsTheHostHasNotReadKeepTheirPlaceAndFailingOnesWaitForThePause) {
    const std::vector<Stored> before = {{1, "A"}, {2, "B"}, {3, "C"}};
    ResendOrder order(2 * kBatchMost);
    EXPECT_EQ(runOf(order, before), (std::vector<long>{1, 2, 3}));  // all left from before
    ResendOrder::Run woken(Scope::Unread);
    order.takeNew(woken, {{4, "D"}, {5, "E"}});  // the run ends before either goes
    order.failed({2, "B"});
    const std::vector<Stored> table = {{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}, {5, "E"}};
    EXPECT_EQ(runOf(order, table, Scope::Unread), (std::vector<long>{4, 5, 1, 3}));
    EXPECT_EQ(runOf(order, table), (std::vector<long>{4, 5, 1, 3, 2}));

    order.setRetryPause(std::chrono::hours(1));
    EXPECT_EQ(runOf(order, table), (std::vector<long>{4, 5, 1, 3}));
    order.setRetryPause(std::chrono::hours(0));
    EXPECT_EQ(runOf(order, table), (std::vector<long>{4, 5, 1, 3, 2}));
}

// More rows the host has not read than one reading holds: a run that reads again after each
// batch still sends those stored since the program began before those left from before it, and
// the failing ones last, each group in its order.
TEST(ResendOrder, RowsTheHostHasNotReadKeepTheirOrderPastOneReading) {
    ResendOrder order(kBatchMost);
    std::vector<Stored> table;
    for (long id = 1; id <= 4; ++id) table.push_back({id, "B" + std::to_string(id)});
    EXPECT_EQ(runOf(order, table).size(), kBatchMost);  // left from before
    ResendOrder::Run woken(Scope::Unread);
    std::vector<ResendOrder::Row> stored;
    for (long id = 5; id <= 9; ++id) stored.push_back({id, "S" + std::to_string(id)});
    order.takeNew(woken, stored);  // the run ends before any of them goes
    order.failed({1, "B1"});
    for (const ResendOrder::Row& row : stored) table.push_back({row.id, row.text});
    ResendOrder::Run run(Scope::All);
    std::vector<long> sent;
    for (;;) {
        readInto(order, run, table);
        const std::vector<long> batch = drain(run);
        if (batch.empty()) break;
        EXPECT_LE(batch.size(), kBatchMost);
        sent.insert(sent.end(), batch.begin(), batch.end());
    }
    EXPECT_EQ(sent, (std::vector<long>{5, 6, 7, 8, 9, 2, 3, 4, 1}));
}

// Rows stored during a run go before the rest of it, in ID order among themselves, and the
// rows the run has met keep their places; the ID of the highest row, delivered and deleted, is
// the next new row's, and it is new.
TEST(ResendOrder, RowsStoredDuringARunGoBeforeTheRestOfIt) {
    ResendOrder order(2 * kBatchMost);
    ResendOrder::Run run(Scope::All);
    readInto(order, run, {{1, "A"}, {2, "B"}, {3, "C"}});
    ResendOrder::Row row;
    ASSERT_TRUE(run.next(row));
    EXPECT_EQ(row.id, 1);
    order.left(1);
    EXPECT_EQ(order.newestKnown(), 3);
    order.takeNew(run, {{8, "H"}, {9, "I"}});
    order.takeNew(run, {{9, "I"}, {10, "J"}});
    EXPECT_EQ(order.newestKnown(), 10);
    EXPECT_EQ(drain(run), (std::vector<long>{8, 9, 10, 2, 3}));

    order.left(10);
    EXPECT_EQ(order.newestKnown(), 9);
    ResendOrder::Run next(Scope::All);
    order.takeNew(next, {{10, "K"}});
    EXPECT_EQ(drain(next), (std::vector<long>{10}));
}

// New rows past one reading's worth go first, the rest found as new at the next look, all in ID
// order, and the older rows after them.
TEST(ResendOrder, NewRowsPastOneReadingAreFoundAtTheNextLook) {
    ResendOrder order(kBatchMost);
    EXPECT_EQ(runOf(order, {{1, "A"}}), (std::vector<long>{1}));
    ResendOrder::Run run(Scope::All);
    readInto(order, run, {{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}, {5, "E"}});
    EXPECT_EQ(order.newestKnown(), 4);
    ResendOrder::Row row;
    ASSERT_TRUE(run.next(row));
    EXPECT_EQ(row.id, 2);
    order.takeNew(run, {{5, "E"}});
    EXPECT_EQ(drain(run), (std::vector<long>{3, 4, 5}));
    readInto(order, run, {{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}, {5, "E"}});
    EXPECT_EQ(drain(run), (std::vector<long>{1}));
}

// A row delivered whose delete failed is never in a run again: each reading hands it over to be
// deleted first; once a reading misses it, it left the table and is forgotten, and a new row on
// its ID is a new row.
TEST(ResendOrder, ADeliveredRowWhoseDeleteFailedIsNeverSentAgain) {
    ResendOrder order(kBatchMost);
    order.failed({4, "D"});
    order.delivered({4, "D"});
    ResendOrder::Run run(Scope::All);
    EXPECT_EQ(readInto(order, run, {{4, "D"}, {5, "E"}}), (std::vector<long>{4}));
    EXPECT_EQ(drain(run), (std::vector<long>{5}));
    ResendOrder::Run again(Scope::All);
    EXPECT_EQ(readInto(order, again, {{4, "D"}}), (std::vector<long>{4}));
    EXPECT_EQ(drain(again), (std::vector<long>{}));

    // Another text on its ID: a new row, sent; row 4 of the delivered text forgotten.
    ResendOrder::Run other(Scope::All);
    EXPECT_EQ(readInto(order, other, {{4, "X"}}), (std::vector<long>{}));
    EXPECT_EQ(drain(other), (std::vector<long>{4}));
    EXPECT_EQ(runOf(order, {{4, "D"}}), (std::vector<long>{4}));
}

}  // namespace
