// Watch over vantor's listener pool and worker thread.
#include "vantor/Supervisor.h"

#include "pacc/SocketTCPServer.h"
#include "pacc/ThreadingThread.h"

namespace Supervisor {

const char* waitForAnEnd(const PACC::Socket::TCPServer& listener,
                         const PACC::Threading::Thread& worker, double pollSeconds) {
    for (;;) {
        if (!worker.isRunning()) return kWorkerEnded;
        if (!listener.isServing()) return kListenerEnded;
        PACC::Threading::Thread::sleep(pollSeconds);
    }
}

}  // namespace Supervisor
