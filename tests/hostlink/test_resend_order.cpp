// The order of a resend run: rows not known to fail first, in ID order, then the failing ones,
// the one tried longest ago first, at most one run's worth; an ID reused by a new row after a
// delete is a new row.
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

// The IDs of the run gathered from the table's rows, as read in ID order.
std::vector<long> runOf(const ResendOrder& order, const std::vector<Stored>& table) {
    ResendOrder::Gathering rows = order.gather();
    for (Stored row : table)
        if (!rows.take(row.id, row.text)) break;
    std::vector<long> ids;
    for (const ResendOrder::Row& row : rows.run()) ids.push_back(row.id);
    return ids;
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

}  // namespace
