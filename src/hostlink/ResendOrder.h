// The order in which the stored notifications are sent again, and what the sender remembers of
// them between runs. A run sends the rows stored since the last exchange began first (found by
// what is new: an ID above every row the sender knows in the table), then the other rows not
// known to fail, oldest first, then the rows whose own exchange failed, the one tried longest ago
// first, each row once. The memory of failing rows covers every row the table holds, however
// many; it forgets only the rows that left the table. Rows delivered whose delete failed are
// never sent again.
#pragma once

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
    // One stored notification as a run reads it.
    struct Row {
        long id;
        std::string text;
    };

    // Which rows a run sends: the rows new since the last exchange began only (between the
    // records of a closing's upload), every row not known to fail (a wake-up), every row.
    enum class Scope { NewOnly, NotKnownFailing, All };

    // batchMost: the rows one reading of the table hands to a run (a run reads again once they
    // are sent, so it goes on past them).
    explicit ResendOrder(std::size_t batchMost);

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
        // Queues the batch (new rows, then the others not known to fail, then the failing ones
        // by their last try; at most batchMost) and forgets the rows that left the table. The
        // delivered rows a delete missed that are still there: to delete before anything is
        // sent.
        std::vector<long> finish();

      private:
        friend class ResendOrder;
        Reading(ResendOrder& order, Run& run);

        ResendOrder& order_;
        Run& run_;
        long newAbove_;           // rows above this ID are new
        std::vector<Row> new_;    // new rows, the first batchMost
        std::vector<Row> fresh_;  // older rows not known to fail, the first batchMost
        std::multimap<unsigned long, Row> failing_;  // by last try: the batchMost tried first
        std::vector<long> deliveredLeft_;
        std::set<long> read_;        // every ID read
        std::set<long> remembered_;  // IDs read whose remembered row (same text) is there
    };
    Reading read(Run& run) { return Reading(*this, run); }

    // Rows with a higher ID than this were stored since the sender last looked at the table.
    long newestKnown() const;
    // True when the sender knows of no row in the table (as of its last reading and since).
    bool knowsNoRow() const { return present_.empty(); }
    // The rows read above newestKnown(), in ID order (at most batchMost): the ones run has not
    // met go first in it, and the sender knows them from now on.
    void takeNew(Run& run, std::vector<Row> rows);

    // The row's own exchange failed: it goes after the rows not known to fail from now on.
    void failed(const Row& row);
    // The row was delivered but is still in the table: never sent again; deleted first thing.
    void delivered(const Row& row);
    // The row left the table (delivered or set aside): nothing is remembered of it.
    void left(long id);

    std::size_t batchMost() const { return batchMost_; }

  private:
    // A remembered row: known by its ID and its text, since an ID is reused after a delete.
    struct Known {
        std::size_t textHash;
        std::size_t textLength;
        unsigned long triedAt;
    };
    static const Known* find(const std::map<long, Known>& rows, long id, const std::string& text);
    static void keepOnly(std::map<long, Known>& rows, const std::set<long>& ids);

    std::size_t batchMost_;
    std::map<long, Known> failing_;
    std::map<long, Known> delivered_;
    std::set<long> present_;  // rows known to be in the table
    bool looked_ = false;     // a whole reading was made
    unsigned long tries_ = 0;
};

}  // namespace Server
