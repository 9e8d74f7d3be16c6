// The order of a resend run: rows not known to fail first, in ID order, then the failing ones,
// the one tried longest ago first, at most one run's worth; an ID reused by a new row after a
// delete is a new row; rows stored during a run go before the rest of it; a delivered row whose
// delete failed is never sent again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostlink/ResendOrder.h"

namespace {

using Server::ResendOrder;

constexpr std::size_t kRunMost = 3;
constexpr std::size_t kRememberMost = 4;

struct Stored {
    long id;
    std::string text;
};

// The run gathered from the table's rows, as read in ID order.
std::vector<ResendOrder::Row> rowsOf(ResendOrder& order, const std::vector<Stored>& table,
                                     bool freshOnly = false,
                                     std::vector<long>* deliveredLeft = nullptr) {
    ResendOrder::Gathering rows = order.gather(freshOnly);
    for (Stored row : table)
        if (!rows.take(row.id, row.text)) break;
    std::vector<ResendOrder::Row> run = rows.run();
    if (deliveredLeft != nullptr) *deliveredLeft = rows.deliveredLeft();
    return run;
}

std::vector<long> idsOf(const std::vector<ResendOrder::Row>& rows) {
    std::vector<long> ids;
    for (const ResendOrder::Row& row : rows) ids.push_back(row.id);
    return ids;
}

// The IDs of the run gathered from the table's rows.
std::vector<long> runOf(ResendOrder& order, const std::vector<Stored>& table,
                        bool freshOnly = false) {
    return idsOf(rowsOf(order, table, freshOnly));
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
        ResendOrder order(kRunMost, kRememberMost);
        order.failed({2, "F"});
        EXPECT_EQ(runOf(order, r.table), r.expected) << r.name;
    }
}

// Failing rows take turns, the one tried longest ago first, never more than one run's worth;
// a delivered row is forgotten, and a run full of new rows leaves the failing ones for later.
TEST(ResendOrder, FailingRowsTakeTurnsWithinTheRunCap) {
    ResendOrder order(kRunMost, kRememberMost);
    const std::vector<Stored> failing = {{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}};
    for (const Stored& row : failing) order.failed({row.id, row.text});
    EXPECT_EQ(runOf(order, failing), (std::vector<long>{1, 2, 3}));
    order.failed({1, "A"});
    order.failed({2, "B"});
    EXPECT_EQ(runOf(order, failing), (std::vector<long>{3, 4, 1}));

    order.forget(3);  // delivered: a plain row again if it ever came back
    EXPECT_EQ(runOf(order, failing), (std::vector<long>{3, 4, 1}));
    const std::vector<Stored> busy = {{1, "A"}, {5, "E"}, {6, "F"}, {7, "G"}};
    EXPECT_EQ(runOf(order, busy), (std::vector<long>{5, 6, 7}));
}

// Past its memory the link forgets the row tried longest ago: it goes with the new rows again.
TEST(ResendOrder, TheFailingRowTriedLongestAgoIsForgottenFirst) {
    ResendOrder order(kRunMost, 2);
    order.failed({1, "A"});
    order.failed({2, "B"});
    order.failed({3, "C"});
    EXPECT_EQ(runOf(order, {{1, "A"}, {2, "B"}, {3, "C"}}), (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(runOf(order, {{2, "B"}, {3, "C"}, {9, "N"}}), (std::vector<long>{9, 2, 3}));
}

// A closing's upload lets only the rows not known to fail go between its records.
TEST(ResendOrder, AFreshOnlyRunLeavesTheFailingRowsOut) {
    ResendOrder order(kRunMost, kRememberMost);
    order.failed({2, "F"});
    EXPECT_EQ(runOf(order, {{2, "F"}, {5, "N"}}, true), (std::vector<long>{5}));
    EXPECT_EQ(runOf(order, {{2, "F"}}, true), (std::vector<long>{}));
    EXPECT_EQ(runOf(order, {{2, "F"}, {5, "N"}}), (std::vector<long>{5, 2}));
}

// Rows gathered again during a run: those the run has not met go first, in their order; the
// rows it met (sent, failed, or still to send) keep their places. An ID reused by a new row is
// a row the run has not met.
TEST(ResendOrder, RowsStoredDuringARunGoBeforeTheRestOfIt) {
    ResendOrder order(2 * kRunMost, kRememberMost);
    ResendOrder::Run run(rowsOf(order, {{1, "A"}, {2, "B"}, {3, "C"}}));
    ResendOrder::Row row;
    ASSERT_TRUE(run.next(row));
    EXPECT_EQ(row.id, 1);
    // Row 1 was delivered and deleted; its ID went to a new row, and rows 8 and 9 came.
    run.putFirst(rowsOf(order, {{1, "N"}, {2, "B"}, {3, "C"}, {8, "H"}, {9, "I"}}));
    std::vector<long> rest;
    while (run.next(row)) rest.push_back(row.id);
    EXPECT_EQ(rest, (std::vector<long>{1, 8, 9, 2, 3}));
}

// A row delivered whose delete failed is never in a run again: each gathering hands it over to
// be deleted first; once a full reading misses it, it left the table and is forgotten, and a new
// row on its ID is a new row. A reading stopped by the run cap forgets nothing.
TEST(ResendOrder, ADeliveredRowWhoseDeleteFailedIsNeverSentAgain) {
    ResendOrder order(kRunMost, kRememberMost);
    order.failed({4, "D"});
    order.delivered({4, "D"});
    std::vector<long> left;
    EXPECT_EQ(idsOf(rowsOf(order, {{4, "D"}, {5, "E"}}, false, &left)), (std::vector<long>{5}));
    EXPECT_EQ(left, (std::vector<long>{4}));

    // Stopped by the cap before row 4: still remembered.
    EXPECT_EQ(idsOf(rowsOf(order, {{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}}, false, &left)),
              (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(idsOf(rowsOf(order, {{4, "D"}}, false, &left)), (std::vector<long>{}));
    EXPECT_EQ(left, (std::vector<long>{4}));

    // Another text on its ID: a new row, sent; row 4 of the delivered text forgotten.
    EXPECT_EQ(idsOf(rowsOf(order, {{4, "X"}}, false, &left)), (std::vector<long>{4}));
    EXPECT_TRUE(left.empty());
    EXPECT_EQ(idsOf(rowsOf(order, {{4, "D"}}, false, &left)), (std::vector<long>{4}));
}

}  // namespace
