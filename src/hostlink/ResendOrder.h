// The order in which a resend run sends the stored notifications: the rows not known to fail,
// oldest first, then the rows whose own exchange failed in an earlier run, the one tried
// longest ago first, at most one run's worth in all. A row stored after a failing one never
// waits behind it, and many failing rows take their turns.
#pragma once

#include <cstddef>
#include <map>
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
    // ago is forgotten first, and is then taken as a row not known to fail).
    ResendOrder(std::size_t runMost, std::size_t rememberMost);

    // The rows of one run, gathered from the rows as read in ID order (the order of storing
    // among the rows present: a new row's ID is above every row present at its insert).
    class Gathering {
      public:
        explicit Gathering(const ResendOrder& order) : order_(order) {}
        // Takes one row as read; false once no later row can enter the run.
        bool take(long id, std::string& text);
        // The run, in the order to send it.
        std::vector<Row> run();

      private:
        const ResendOrder& order_;
        std::vector<Row> fresh_;                            // rows not known to fail
        std::vector<std::pair<unsigned long, Row>> again_;  // failing rows with their last try
    };
    Gathering gather() const { return Gathering(*this); }

    // The row's own exchange failed: it goes after the rows not known to fail from now on.
    void failed(const Row& row);
    // The row left the table (delivered or set aside): nothing is remembered of it.
    void forget(long id);

  private:
    // A failing row: known by its ID and its text, since an ID is reused after a delete.
    struct Failing {
        std::size_t textHash;
        std::size_t textLength;
        unsigned long triedAt;
    };
    bool knownFailing(long id, const std::string& text, unsigned long* triedAt) const;

    std::size_t runMost_;
    std::size_t rememberMost_;
    std::map<long, Failing> failing_;
    unsigned long tries_ = 0;
};

}  // namespace Server
