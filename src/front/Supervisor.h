// Watch over a server's two long-lived threads: the listener's pool and the worker run for the
// life of the process, and the main thread learns at once when either has ended.
#pragma once

namespace PACC {
namespace Socket {
class TCPServer;
}
namespace Threading {
class Thread;
}
}  // namespace PACC

namespace Supervisor {

// Time between two looks at the threads.
constexpr double kPollSeconds = 0.2;

// The program's texts for a thread that has ended.
struct EndTexts {
    const char* workerEnded;
    const char* listenerEnded;
};

// Waits until the worker or every pool thread of the listener has ended and returns the text
// of texts that says which (the worker first when both have).
const char* waitForAnEnd(const PACC::Socket::TCPServer& listener,
                         const PACC::Threading::Thread& worker, const EndTexts& texts,
                         double pollSeconds = kPollSeconds);

}  // namespace Supervisor
