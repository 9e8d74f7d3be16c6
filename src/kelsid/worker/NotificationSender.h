// kelsid's sender of notifications: a thread of its own that delivers the stored notification
// rows to the SSA host, oldest first, on a terminal driver of its own (its own SSA link and host
// connection), and uploads the stored BMP records when a closing asks for it. The worker stores
// each record before it wakes the sender, so no exchange with the SSA host ever stands between
// the terminal and the cash register; a row leaves the table right after the host's valid answer
// to it, a row the host fails on its own never holds the rows after it back, and a row stored
// while a run or an upload goes on is sent before the rest of it.
// When the host's answer to a card payment's record brings a company code, the code becomes
// the additional data only while that payment still owns the record.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "kelsid/front/RecordOwner.h"
#include "pacc/ThreadingThread.h"

class Port232;

class NotificationSender : public PACC::Threading::Thread {
  public:
    // Seconds between two runs while rows stay that the host did not take.
    static constexpr int RETRY_SECONDS = 60;
    // Card payments whose company code is awaited at most; the oldest is forgotten first.
    static constexpr std::size_t EXPECTED_MAX = 32;

    NotificationSender();
    ~NotificationSender() override;
    NotificationSender(const NotificationSender&) = delete;
    NotificationSender& operator=(const NotificationSender&) = delete;

    // Worker, before it stores record: the host's company code for it goes to the additional
    // data of owner, as "<code>|<card>", while owner owns the record.
    void expectCode(const std::string& record, const RecordOwner::Owner& owner, const char* card);
    // A run of the stored rows now (or right after the one under way); uploadBmp: then the
    // stored BMP records.
    void wake(bool uploadBmp = false);
    // Ends the thread once the run under way is over; waits for it.
    void stop();
    // The pause between runs while rows stay (tests).
    void setRetrySeconds(int seconds);

  protected:
    void main() override;

  private:
    struct Expected {
        std::string record;
        RecordOwner::Owner owner;
        std::string card;
    };

    // Waits for a wake-up (or the retry pause while rows stay); false when stopping.
    bool awaitWork(bool rowsStay, bool* uploadBmp);
    // True, once, when rows were stored since the last wake-up was taken.
    bool takeWake();
    // Runs the resend until the table is empty or a run delivers nothing; true when rows stay.
    bool deliverStored();
    void onDelivered(const std::string& record, const char* result);
    bool takeExpected(const std::string& record, Expected& out);
    // The stored BMP records, notifications stored meanwhile between them; true when such
    // notifications were sent (rows may stay).
    bool uploadBmp();

    std::unique_ptr<Port232> driver_;
    std::mutex mutex_;
    std::condition_variable wakeUp_;
    bool woken_ = true;  // under mutex_: rows an earlier run of the process left go at start-up
    bool bmpDue_ = false;
    bool stopping_ = false;
    int retrySeconds_ = RETRY_SECONDS;
    std::deque<Expected> expected_;  // under mutex_
    int deliveredInRun_ = 0;         // the sender's thread only
};
