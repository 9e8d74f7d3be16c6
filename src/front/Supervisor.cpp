// Watch over a server's listener pool and worker thread.
#include "front/Supervisor.h"

#include "pacc/SocketTCPServer.h"
#include "pacc/ThreadingThread.h"

namespace Supervisor {

const char* waitForAnEnd(const PACC::Socket::TCPServer& listener,
                         const PACC::Threading::Thread& worker, const EndTexts& texts,
                         double pollSeconds) {
    for (;;) {
        if (!worker.isRunning()) return texts.workerEnded;
        if (!listener.isServing()) return texts.listenerEnded;
        PACC::Threading::Thread::sleep(pollSeconds);
    }
}

}  // namespace Supervisor
