// The resend of the stored notifications over an SSA link: the rows of T_Pending_Transactions
// sent again, each deleted right after its own valid answer, in the order hostlink/ResendOrder.h
// keeps, and what a failed exchange does to the row and to the run, decided in one place.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "db/CppSQLite3Exception.h"
#include "hostlink/ResendOrder.h"
#include "hostlink/SsaServer.h"

namespace Server {

class NotificationResend {
  public:
    // Rows one reading of the table hands to a run; a run reads again once they are sent.
    static constexpr std::size_t BATCH_MOST = 150;

    // The link sends each record; it outlives this object.
    explicit NotificationResend(Ssa& link);

    // Told of each row a run delivered: the record as sent and the payload of the host's answer
    // (what sendTransactions gives its result). Empty: nobody.
    using DeliveredRow = std::function<void(const std::string& record, const char* result)>;
    void setDeliveredRow(DeliveredRow observer) { deliveredRow_ = std::move(observer); }
    // Asked between two exchanges: true ends the run there (the program stops). Empty: never.
    using Stopping = std::function<bool()>;
    void setStopping(Stopping probe) { stopping_ = std::move(probe); }

    using Scope = ResendOrder::Scope;
    // A row the host read and did not take goes again no sooner than pause after its last try,
    // in a run over every row (none until set).
    void setRetryPause(ResendOrder::Clock::duration pause) { order_.setRetryPause(pause); }
    // Runs of scope over the stored rows, in the order of hostlink/ResendOrder.h: Scope::All
    // sends every row (those the host read and did not take once the retry pause has passed),
    // Scope::Unread the rows the host has not read, Scope::NewOnly the rows stored since the
    // last exchange began. Before each exchange the rows stored since the last one began go
    // first; a run sends each row at most once and reads the table again as often as it needs,
    // so it goes past any number of rows it cannot send. Each exchange's end, as the link
    // classes it, decides in one place: a row the host refused (or answered badly, or cut) stays
    // and the run goes on; a row the host read without answering in time stays and ends the
    // run; a host that is down (no connection, no name, the send timed out) ends the run and
    // leaves the row's place as it was. A run so ended is followed at once by one over the rows
    // the host has not read, when rows were stored meanwhile. A row whose check fails, that
    // does not open or that holds no record the link can send (hostlink/SsaStoredRow.h) is never
    // sent: it is moved to T_Set_Aside_Transactions with one ERROR line naming its ID. A row
    // delivered whose delete failed is remembered as delivered: deleted before the next
    // reading's rows are sent, never sent again. The database is open only to read rows, to
    // delete a delivered one or to set one aside, never across the network. True when rows stay
    // in the table.
    bool resend(Scope scope);
    // One run over every row: 0 when the table holds no row, else 1 (also after a database
    // error).
    int SendFailTCPMsg(int unused);

  private:
    // How a run ended: the table held no row, every row it could reach was tried, the host
    // stopped taking or answering records, a database error or the program stopping.
    enum class RunEnd { NothingStored, Done, HostAway, Broken };
    // What one exchange's end does to the run.
    enum class Then { NextRow, EndRun };

    RunEnd run(Scope scope);
    RunEnd sendAll(ResendOrder::Run& run);
    // The rows stored since the last exchange began join the head of run.
    void takeNew(ResendOrder::Run& run);
    // A reading of the whole table queues run's next batch; the delivered rows a delete missed
    // are deleted first. The rows the table holds.
    std::size_t readAll(ResendOrder::Run& run);
    bool newRowsWaiting();
    // Sends one row (set aside when it cannot be sent), and what its end does to the run.
    Then sendRow(const ResendOrder::Row& row);
    Then afterExchange(const ResendOrder::Row& row, Ssa::Delivery delivery,
                       const std::string& record, const char* result);
    void setAside(long id, const char* reason);
    // Deletes a delivered row; false, logged, when the database refused.
    bool deleteDelivered(long id);
    void logDatabaseError(const CppSQLite3Exception& e);
    bool stopping() const { return stopping_ && stopping_(); }
    void say(int level, const std::string& text);

    Ssa& link_;
    ResendOrder order_{BATCH_MOST};
    DeliveredRow deliveredRow_;
    Stopping stopping_;
};

}  // namespace Server
