// The order in which the stored notifications are sent again, and what the sender remembers of
// each row between runs. A row's place follows what the host did with it, never where a run
// ended:
//   1. the rows stored since the last exchange began (found by what is new: an ID above every
//      row the sender knows in the table), in ID order;
//   2. the other rows the host has not read (never tried, tried only while the host was down,
//      or left waiting while the host kept silent on another row): those stored since the
//      program began, then those left from before it, each group in ID order;
//   3. the rows the host read and did not take (refused, a bad or cut answer, silence), the one
//      tried longest ago first; only a run over every row takes them, and only those tried at
//      least the retry pause ago.
// Each row goes once per run. The memory covers every row the table holds, however many; it
// forgets only the rows that left the table. Rows delivered whose delete failed are never sent
// again.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Server {

class ResendOrder {
  public:
    using Clock = std::chrono::steady_clock;

  private:
    enum class Kind { SinceStart, FromBefore, Failing, Delivered };
    // A remembered row: known by its ID and its text, since an ID is reused after a delete.
    struct Known {
        std::size_t textHash;
        std::size_t textLength;
        Kind kind;
        unsigned long tick;         // Failing: the order of the last try
        Clock::time_point triedAt;  // Failing: when
    };

  public:
    // One stored notification as a run reads it.
    struct Row {
        long id;
        std::string text;
    };

    // Which rows a run sends: the rows new since the last exchange began only (between the
    // records of a closing's upload), the rows the host has not read (groups 1 and 2: a
    // wake-up), every row (the start-up pass and the paced retry).
    enum class Scope { NewOnly, Unread, All };

    // batchMost: the rows one reading of the table hands to a run (a run reads again once they
    // are sent, so it goes on past them).
    explicit ResendOrder(std::size_t batchMost) : batchMost_(batchMost) {}
    // A row the host read and did not take goes again no sooner than pause after its last try
    // (none until set).
    void setRetryPause(Clock::duration pause) { retryPause_ = pause; }

    // The rows of a run under way: the rows it has met (each is sent once per run) and its
    // queue, the new rows at its head in ID order.
    class Run {
      public:
        explicit Run(Scope scope) : scope_(scope) {}
        Scope scope() const { return scope_; }
        // The next row to send; false when the queue is empty (the run reads again).
        bool next(Row& row);

      private:
        friend class ResendOrder;
        bool met(long id, const std::string& text) const;
        // Rows the run has not met join the queue: new ones after the new rows queued before
        // them and ahead of every older row, the others at its end.
        void queue(std::vector<Row> rows, bool asNew);

        Scope scope_;
        std::deque<Row> queue_;
        std::size_t newAhead_ = 0;                    // new rows at the head of queue_
        std::set<std::pair<long, std::size_t>> met_;  // ID and hash of the text
    };

    // One reading of the whole table, in ID order, for a run: it queues the run's next batch
    // and refreshes what the sender knows of the table.
    class Reading {
      public:
        // Every row of the table, in ID order.
        void take(long id, std::string& text);
        // Queues the batch (at most batchMost rows, the groups in their order) and forgets the
        // rows that left the table. The delivered rows a delete missed that are still there: to
        // delete before anything is sent.
        std::vector<long> finish();

      private:
        friend class ResendOrder;
        Reading(ResendOrder& order, Run& run);
        // Keeps row in group (at most batchMost, the first in ID order).
        void keep(std::vector<Row>& group, long id, std::string& text);

        ResendOrder& order_;
        Run& run_;
        Clock::time_point triedBefore_;  // failing rows tried after this wait for a later run
        long newAbove_;                  // rows above this ID are new
        std::vector<Row> new_;
        std::vector<Row> sinceStart_;  // not read by the host, stored since the program began
        std::vector<Row> fromBefore_;  // not read by the host, left from before the program
        std::multimap<unsigned long, Row> failing_;  // by last try: the batchMost tried first
        std::vector<long> deliveredLeft_;
        std::map<long, Known> seen_;  // what is known from now on of the rows read
    };
    Reading read(Run& run) { return Reading(*this, run); }

    // Rows with a higher ID than this were stored since the sender last looked at the table.
    long newestKnown() const;
    // True when the sender knows of no row in the table (as of its last reading and since).
    bool knowsNoRow() const { return known_.empty(); }
    // The rows read above newestKnown(), in ID order (at most batchMost): the ones run has not
    // met go first in it, and the sender knows them from now on, as rows the host has not read.
    void takeNew(Run& run, std::vector<Row> rows);

    // The host read the row and did not take it: it goes last from now on, and only in a run
    // over every row once the retry pause has passed.
    void failed(const Row& row);
    // The row was delivered but is still in the table: never sent again; deleted first thing.
    void delivered(const Row& row);
    // The row left the table (delivered or set aside): nothing is remembered of it.
    void left(long id);

  private:
    const Known* find(long id, const std::string& text) const;
    Known remember(const std::string& text, Kind kind);

    std::size_t batchMost_;
    Clock::duration retryPause_{};
    std::map<long, Known> known_;  // every row known to be in the table
    bool looked_ = false;          // a whole reading was made
    unsigned long tries_ = 0;
};

}  // namespace Server
