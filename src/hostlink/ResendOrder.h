// The order in which a resend run sends the stored notifications: the rows not known to fail,
// oldest first, then the rows whose own exchange failed in an earlier run, the one tried
// longest ago first, at most one run's worth in all; rows stored while a run goes on go before
// the rest of it. A row stored after a failing one never waits behind it, and many failing rows
// take their turns. Rows delivered whose delete failed are never sent again.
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

    // runMost: rows of one run; rememberMost: failing rows remembered (the one tried longest
    // ago is forgotten first, and is then taken as a row not known to fail), and as many
    // delivered rows whose delete failed.
    ResendOrder(std::size_t runMost, std::size_t rememberMost);

    // The rows of one run, gathered from the rows as read in ID order (the order of storing
    // among the rows present: a new row's ID is above every row present at its insert).
    class Gathering {
      public:
        // freshOnly: the run leaves out the rows known to fail.
        Gathering(ResendOrder& order, bool freshOnly) : order_(order), freshOnly_(freshOnly) {}
        // Takes one row as read; false once no later row can enter the run.
        bool take(long id, std::string& text);
        // The run, in the order to send it. The delivered rows a delete missed that were not
        // read, every row having been read, are forgotten: they left the table.
        std::vector<Row> run();
        // The delivered rows a delete missed that were read: to delete before anything is sent.
        const std::vector<long>& deliveredLeft() const { return deliveredLeft_; }

      private:
        ResendOrder& order_;
        bool freshOnly_;
        std::vector<Row> fresh_;                            // rows not known to fail
        std::vector<std::pair<unsigned long, Row>> again_;  // failing rows with their last try
        std::vector<long> deliveredLeft_;
        bool readAll_ = true;  // no row was left unread
    };
    Gathering gather(bool freshOnly = false) { return Gathering(*this, freshOnly); }

    // The rows of a run under way, in the order to send them, and every row it has met.
    class Run {
      public:
        explicit Run(std::vector<Row> rows);
        // The next row to send; false when none is left.
        bool next(Row& row);
        // The rows of a new gathering that this run has not met go first, in their order.
        void putFirst(std::vector<Row> gathered);

      private:
        std::deque<Row> queue_;
        std::set<std::pair<long, std::size_t>> met_;  // ID and hash of the text
    };

    // The row's own exchange failed: it goes after the rows not known to fail from now on.
    void failed(const Row& row);
    // The row was delivered but is still in the table: never sent again; deleted first thing.
    void delivered(const Row& row);
    // The row left the table (delivered or set aside): nothing is remembered of it.
    void forget(long id);

  private:
    // A remembered row: known by its ID and its text, since an ID is reused after a delete.
    struct Known {
        std::size_t textHash;
        std::size_t textLength;
        unsigned long triedAt;
    };
    static const Known* find(const std::map<long, Known>& rows, long id, const std::string& text);
    void remember(std::map<long, Known>& rows, const Row& row);
    void forgetDeliveredUnread(const std::vector<long>& read);

    std::size_t runMost_;
    std::size_t rememberMost_;
    std::map<long, Known> failing_;
    std::map<long, Known> delivered_;
    unsigned long tries_ = 0;
};

}  // namespace Server
