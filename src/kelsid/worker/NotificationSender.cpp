// kelsid's sender of notifications: the stored rows to the SSA host, off the PIN pad worker.
#include "kelsid/worker/NotificationSender.h"

#include <chrono>
#include <exception>

#include "db/PendingTables.h"
#include "hostlink/NotificationResend.h"
#include "hostlink/SsaServer.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/front/ResultStore.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/worker/OperationEnd.h"

namespace {

constexpr char UNIT[] = "[NotificationSender]";
constexpr int NOTIFICATIONS_ON = 1;  // SSA_NOTIFICATIONS
constexpr int PAUSE_AFTER_FAILURE_MS = 1000;
using Clock = std::chrono::steady_clock;
using Scope = Server::ResendOrder::Scope;

}  // namespace

NotificationSender::NotificationSender() : driver_(new Port232()) {
    // Every record is stored before it is sent, also those that go out with notifications off
    // (a bank's refused totals); with them on, reading the INI made the tables already. A
    // failure shows when a record is stored.
    if (SSA_NOTIFICATIONS != NOTIFICATIONS_ON) PendingTables::create(nullptr);
    Server::Ssa* ssa = driver_->getSsaLink();
    if (ssa == nullptr) return;
    resend_.reset(new Server::NotificationResend(*ssa));
    resend_->setDeliveredRow(
        [this](const std::string& record, const char* result) { onDelivered(record, result); });
    resend_->setStopping([this] { return isStopping(); });
}

NotificationSender::~NotificationSender() {
    stop();
}

void NotificationSender::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wakeUp_.notify_all();
    if (!isSelf()) wait();
}

void NotificationSender::setRetrySeconds(int seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    retrySeconds_ = seconds;
}

void NotificationSender::expectCode(const std::string& record, const RecordOwner::Owner& owner,
                                    const char* card) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (expected_.size() >= EXPECTED_MAX) expected_.pop_front();
    expected_.push_back({record, owner, card != nullptr ? card : ""});
}

void NotificationSender::wake(bool uploadBmp) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        woken_ = true;
        if (uploadBmp) bmpDue_ = true;
    }
    wakeUp_.notify_all();
}

bool NotificationSender::isStopping() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

bool NotificationSender::awaitWork(const Clock::time_point* retryAt, Work* work) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto ready = [this] { return woken_ || bmpDue_ || stopping_; };
    if (retryAt != nullptr)
        wakeUp_.wait_until(lock, *retryAt, ready);
    else
        wakeUp_.wait(lock, ready);
    if (stopping_) return false;
    // The retry, once due, is never put off by the wake-ups that keep coming.
    const bool retry = retryAt != nullptr && Clock::now() >= *retryAt;
    work->scope = retry ? Scope::All : Scope::Unread;
    work->uploadBmp = bmpDue_;
    woken_ = false;
    bmpDue_ = false;
    return true;
}

std::chrono::seconds NotificationSender::retryPause() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::chrono::seconds(retrySeconds_);
}

bool NotificationSender::runOnce(const Work& work) {
    bool rowsStay = false;
    try {
        if (resend_) {
            resend_->setRetryPause(retryPause());
            rowsStay = resend_->resend(work.scope);
        }
        if (work.uploadBmp) uploadBmp();
    } catch (const std::exception& e) {
        Log::Pinpad::logError("%s Eccezione nell'invio delle notifiche: %s", UNIT, e.what());
        rowsStay = true;
        Port232::Sleep(PAUSE_AFTER_FAILURE_MS);
    } catch (...) {
        Log::Pinpad::logError("%s Eccezione sconosciuta nell'invio delle notifiche", UNIT);
        rowsStay = true;
        Port232::Sleep(PAUSE_AFTER_FAILURE_MS);
    }
    return rowsStay;
}

void NotificationSender::main() {
    // The rows an earlier run of the program left go at start-up, each once.
    Work work{Scope::All, false};
    bool retryDue = false;
    Clock::time_point retryAt;
    do {
        const bool rowsStay = runOnce(work);
        // The retry is counted from the end of the last run over every row; a wake-up's run
        // only starts the count when no row stayed before it.
        if (!rowsStay) {
            retryDue = false;
        } else if (work.scope == Scope::All || !retryDue) {
            retryAt = Clock::now() + retryPause();
            retryDue = true;
        }
    } while (awaitWork(retryDue ? &retryAt : nullptr, &work));
}

bool NotificationSender::takeExpected(const std::string& record, Expected& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = expected_.begin(); it != expected_.end(); ++it) {
        if (it->record != record) continue;
        out = *it;
        expected_.erase(it);
        return true;
    }
    return false;
}

void NotificationSender::onDelivered(const std::string& record, const char* result) {
    Expected expected;
    if (!takeExpected(record, expected) || result == nullptr || result[0] == '\0') return;
    char data[DATIAGG_SIZE] = {0};
    OperationEnd::cardDataText(result, expected.card.c_str(), data, sizeof data);
    if (RecordOwner::whileOwner(expected.owner, [&data] { setcDatiAgg(data, false); })) {
        Log::Pinpad::logInfo("%s Card code returned by SSA: %s (ticket %s)", UNIT, result,
                             expected.owner.ticket);
        return;
    }
    Log::Pinpad::logWarn(
        "%s Codice carta %s dell'host SSA per il ticket %s non applicato: l'operazione non e' "
        "piu' quella registrata",
        UNIT, result, expected.owner.ticket);
}

void NotificationSender::uploadBmp() {
    // Notifications stored during the upload go between two of its records; the wake-up they
    // brought stays for the run after it.
    driver_->SendFailBMPMsg([this] {
        if (resend_) resend_->resend(Scope::NewOnly);
    });
}
