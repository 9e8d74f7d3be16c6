// kelsid's sender of notifications: a thread of its own that delivers the stored notification
// rows to the SSA host on a terminal driver of its own (its own SSA link and host connection),
// through the link's resend (hostlink/NotificationResend.h), and uploads the stored BMP records
// when a closing asks for it. The worker stores each record before it wakes the sender, so no
// exchange with the SSA host ever stands between the terminal and the cash register; a record
// stored while the sender works goes at its next exchange, before every older row, also between
// the records of an upload. What each run sends:
//   - at start-up, and then every RETRY_SECONDS while rows stay (counted from the end of the
//     last such run, whatever wake-ups come between): every row, each once, those the host read
//     and did not take last (the one tried longest ago first, and only once RETRY_SECONDS have
//     passed since its last try);
//   - at a wake-up (a record stored, a closing): the rows the host has not read;
//   - between the records of a closing's upload: the rows stored since the last exchange began.
// A wake-up is never spent by the run under way: the run after it follows at once.
// When the host's answer to a card payment's record brings a company code, the code becomes
// the additional data only while that payment still owns the record.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "hostlink/ResendOrder.h"
#include "kelsid/front/RecordOwner.h"
#include "pacc/ThreadingThread.h"

class Port232;
namespace Server {
class NotificationResend;
}

class NotificationSender : public PACC::Threading::Thread {
  public:
    // Seconds between two runs over every row while rows stay.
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
    // Ends the thread once the exchange under way is over; waits for it.
    void stop();
    // The pause between the runs over every row while rows stay (tests).
    void setRetrySeconds(int seconds);

  protected:
    void main() override;

  private:
    struct Expected {
        std::string record;
        RecordOwner::Owner owner;
        std::string card;
    };
    // What the next run does: its scope, and whether the stored BMP records follow it.
    struct Work {
        Server::ResendOrder::Scope scope;
        bool uploadBmp;
    };
    // Waits for a wake-up, or for the retry while one is due (retryAt); false when stopping.
    bool awaitWork(const std::chrono::steady_clock::time_point* retryAt, Work* work);
    // The pause between two runs over every row, as set now.
    std::chrono::seconds retryPause();
    // One run of work; true when rows stay in the table.
    bool runOnce(const Work& work);
    bool isStopping();
    void onDelivered(const std::string& record, const char* result);
    bool takeExpected(const std::string& record, Expected& out);
    // The stored BMP records, the notifications stored meanwhile sent between them.
    void uploadBmp();

    std::unique_ptr<Port232> driver_;
    std::unique_ptr<Server::NotificationResend> resend_;
    std::mutex mutex_;
    std::condition_variable wakeUp_;
    bool woken_ = false;  // under mutex_
    bool bmpDue_ = false;
    bool stopping_ = false;
    int retrySeconds_ = RETRY_SECONDS;
    std::deque<Expected> expected_;  // under mutex_
};
