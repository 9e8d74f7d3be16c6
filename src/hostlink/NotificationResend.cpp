// The resend of the stored notifications: runs over T_Pending_Transactions, one row at a time.
#include "hostlink/NotificationResend.h"

#include <utility>
#include <vector>

#include "db/CppSQLite3Exception.h"
#include "db/PendingRows.h"
#include "hostlink/SsaStoredRow.h"

namespace Server {

namespace {

const std::string TAG_RESEND = "[SsaServer] [SendFailTCPMsg] ";
const std::size_t RESULT_ROOM = 2048;
const std::string STARS(48, '*');

}  // namespace

NotificationResend::NotificationResend(Ssa& link) : link_(link) {}

void NotificationResend::say(int level, const std::string& text) {
    Log::ILogger* logger = link_.linkLogger();
    if (logger != nullptr) logger->log(static_cast<Log::LogGravity::Value>(level), nullptr, text);
}

int NotificationResend::SendFailTCPMsg(int /*unused*/) {
    return run(Scope::All) == RunEnd::NothingStored ? 0 : 1;
}

bool NotificationResend::resend(Scope scope) {
    RunEnd end = run(scope);
    // The rows stored while the host kept a run waiting go at once, not at the next try.
    while (end == RunEnd::HostAway && !stopping() && newRowsWaiting())
        end = run(scope == Scope::NewOnly ? scope : Scope::Unread);
    switch (end) {
        case RunEnd::NothingStored:
            return false;
        case RunEnd::Done:
            return !order_.knowsNoRow();
        default:
            return true;
    }
}

NotificationResend::RunEnd NotificationResend::run(Scope scope) {
    using namespace Log::LogGravity;
    ResendOrder::Run rows(scope);
    bool started = false;
    RunEnd end = RunEnd::Done;
    try {
        if (scope != Scope::NewOnly) {
            say(INFO, TAG_RESEND + "Checking Pending transactions for sending:" +
                          PendingRows::TRANSACTIONS.select);
            if (readAll(rows) == 0) {
                say(INFO, TAG_RESEND + "Pending transactions are not present for sending");
                return RunEnd::NothingStored;
            }
            say(INFO, TAG_RESEND + "Pending transactions are present for sending");
            say(INFO, TAG_RESEND + "  -------START SENDING PENDING TRANSACTIONS -------\n" + STARS);
            started = true;
        }
        end = sendAll(rows);
    } catch (const CppSQLite3Exception& e) {
        logDatabaseError(e);
        end = RunEnd::Broken;
    }
    if (started)
        say(INFO, TAG_RESEND + " " + STARS +
                      "\n -------END SENDING PENDING TRANSACTIONS -------\n" + STARS);
    return end;
}

NotificationResend::RunEnd NotificationResend::sendAll(ResendOrder::Run& rows) {
    ResendOrder::Row row;
    for (;;) {
        if (stopping()) return RunEnd::Broken;
        takeNew(rows);
        if (!rows.next(row)) {
            // The batch is sent: the next one, until a reading finds no row the run has not met.
            if (rows.scope() == Scope::NewOnly) return RunEnd::Done;
            readAll(rows);
            if (!rows.next(row)) return RunEnd::Done;
        }
        if (sendRow(row) == Then::EndRun) return RunEnd::HostAway;
    }
}

void NotificationResend::takeNew(ResendOrder::Run& rows) {
    std::vector<ResendOrder::Row> stored;
    try {
        PendingRows::readAfter(PendingRows::TRANSACTIONS, order_.newestKnown(), BATCH_MOST,
                               link_.storeBusyTimeout(), [&stored](PendingRows::Row& row) {
                                   stored.push_back({row.id, std::move(row.text)});
                               });
    } catch (const CppSQLite3Exception& e) {
        // The rows read before still go; the new ones at the next look.
        logDatabaseError(e);
        return;
    }
    order_.takeNew(rows, std::move(stored));
}

void NotificationResend::logDatabaseError(const CppSQLite3Exception& e) {
    say(Log::LogGravity::ERROR,
        "Exception in SendFailTCPMsg - Error Code: " + std::to_string(e.errorCode()) +
            "ErrorMessage:" + e.errorMessage());
}

bool NotificationResend::newRowsWaiting() {
    try {
        return PendingRows::readAfter(PendingRows::TRANSACTIONS, order_.newestKnown(), 1,
                                      link_.storeBusyTimeout(), [](PendingRows::Row&) {}) != 0;
    } catch (const CppSQLite3Exception&) {
        return false;  // the retry finds them
    }
}

std::size_t NotificationResend::readAll(ResendOrder::Run& rows) {
    ResendOrder::Reading reading = order_.read(rows);
    const std::size_t held = PendingRows::read(PendingRows::TRANSACTIONS, link_.storeBusyTimeout(),
                                               [&reading](PendingRows::Row& row) {
                                                   reading.take(row.id, row.text);
                                                   return true;
                                               });
    // A row delivered before leaves before anything is sent; while it cannot, it is not sent.
    for (long id : reading.finish())
        if (deleteDelivered(id)) order_.left(id);
    return held;
}

NotificationResend::Then NotificationResend::sendRow(const ResendOrder::Row& row) {
    // A sealed row is sent as the record it holds once its check matches (an earlier version's
    // sealed row has none); a row stored in clear by an earlier version as it is.
    std::string record;
    if (const char* unreadable = SsaStoredRow::read(row.text, record)) {
        setAside(row.id, unreadable);
        return Then::NextRow;
    }
    char result[RESULT_ROOM] = {0};
    const Ssa::Delivery delivery = link_.sendRecord(record, false, result);
    return afterExchange(row, delivery, record, result);
}

NotificationResend::Then NotificationResend::afterExchange(const ResendOrder::Row& row,
                                                           Ssa::Delivery delivery,
                                                           const std::string& record,
                                                           const char* result) {
    switch (delivery) {
        case Ssa::Delivery::HostDown:
            // No host read this row: it keeps its place, and the rows after it would meet the
            // same.
            return Then::EndRun;
        case Ssa::Delivery::Unanswered:
            // The host read this row and kept silent: it waits for the paced retry, and the
            // rows after it, which would wait as long, keep their places for the next run.
            order_.failed(row);
            return Then::EndRun;
        case Ssa::Delivery::Refused:
            // The host read this row and did not take it: it waits for the paced retry, and
            // the run goes on.
            order_.failed(row);
            return Then::NextRow;
        case Ssa::Delivery::Delivered:
            break;
    }
    // Gone from the table on its own answer: a crash from now on sends it no more. A delete
    // the database refused leaves it remembered as delivered, deleted before the next batch.
    if (deleteDelivered(row.id))
        order_.left(row.id);
    else
        order_.delivered(row);
    if (deliveredRow_) deliveredRow_(record, result);
    return Then::NextRow;
}

void NotificationResend::setAside(long id, const char* reason) {
    using namespace Log::LogGravity;
    // A row that can never be sent as it stands is set aside for people, never deleted, with
    // one ERROR line; when even that fails it stays in the table, untouched, and the run goes on
    // past it.
    const std::string row =
        "Pending transaction " + std::to_string(id) + " not sent (" + reason + "): ";
    try {
        PendingRows::moveAside(PendingRows::SET_ASIDE_TRANSACTIONS, id, reason,
                               link_.storeBusyTimeout());
        order_.left(id);
        say(ERROR, row + "moved to " + PendingRows::SET_ASIDE_TRANSACTIONS.name);
    } catch (const CppSQLite3Exception& e) {
        say(ERROR, row + "left in the table, it could not be moved aside: " + e.errorMessage());
    }
}

bool NotificationResend::deleteDelivered(long id) {
    using namespace Log::LogGravity;
    try {
        PendingRows::remove(
            PendingRows::TRANSACTIONS, {id}, link_.storeBusyTimeout(), [this](long, int changed) {
                say(INFO, TAG_RESEND + "Deleting Record from Table return value is " +
                              std::to_string(changed));
            });
        return true;
    } catch (const CppSQLite3Exception& e) {
        say(ERROR, TAG_RESEND + "Delivered transaction " + std::to_string(id) +
                       " not deleted, it will not be sent again: " + e.errorMessage());
        return false;
    }
}

}  // namespace Server
