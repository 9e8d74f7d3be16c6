// kelsid's PIN pad worker thread.
#include "kelsid/PinpadThread.h"

#include <exception>

#include "front/RequestHandOff.h"
#include "kelsid/KelsidLogs.h"
#include "kelsid/PinpadHandOff.h"

namespace {
constexpr char TAG_UNIT[] = "[PinpadThread]";
constexpr char TAG_MAIN[] = "[main]";
}  // namespace

PinpadThread::~PinpadThread() {
    wait();
}

void PinpadThread::main() {
    char request[MSG_IN_SIZE];
    for (;;) {
        try {
            // take fills request with at most sizeof request bytes, and release then gives the
            // request straight back without acting on it.
            Front::TakenRequest taken = gPinpadHandOff.take(request, sizeof request);
            taken.release();
        } catch (const std::exception& e) {
            Log::Pinpad::logError("%s %s Eccezione nel thread: %s", TAG_UNIT, TAG_MAIN, e.what());
        }
    }
}
