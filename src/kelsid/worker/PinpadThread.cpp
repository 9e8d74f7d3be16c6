// kelsid's PIN pad worker thread.
#include "kelsid/worker/PinpadThread.h"

#include <exception>
#include <memory>
#include <utility>

#include "kelsid/driver/Port232.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/PinpadTags.h"
#include "kelsid/worker/NotificationSender.h"
#include "kelsid/worker/PinpadWorker.h"

namespace {
constexpr int PAUSE_AFTER_FAILURE_MS = 1000;  // before the worker tries again
}  // namespace

PinpadThread::PinpadThread() = default;

PinpadThread::~PinpadThread() {
    wait();
}

// The sender runs beside the worker for the life of the process; it starts with the rows an
// earlier run left.
void PinpadThread::startSender() {
    std::unique_ptr<NotificationSender> sender(new NotificationSender());
    sender->run();
    sender_ = std::move(sender);
}

void PinpadThread::main() {
    std::unique_ptr<PinpadWorker> worker;
    for (;;) {
        try {
            if (!sender_) startSender();
            if (!worker) worker.reset(new PinpadWorker(*sender_));
            worker->runOne();
        } catch (const std::exception& e) {
            Log::Pinpad::logError("%s %s Eccezione nel thread: %s", PinpadTags::UNIT,
                                  PinpadTags::MAIN, e.what());
            Port232::Sleep(PAUSE_AFTER_FAILURE_MS);
        } catch (...) {
            Log::Pinpad::logError("%s %s Eccezione sconosciuta nel thread", PinpadTags::UNIT,
                                  PinpadTags::MAIN);
            Port232::Sleep(PAUSE_AFTER_FAILURE_MS);
        }
    }
}
