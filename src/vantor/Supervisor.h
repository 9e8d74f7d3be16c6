// Watch over vantor's two long-lived threads: the listener's pool and the worker run for the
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

// What the main thread writes when a thread has ended.
constexpr char kWorkerEnded[] = "Il thread host e' terminato: il server si ferma";
constexpr char kListenerEnded[] = "Il thread lib e' terminato: il server si ferma";

// Time between two looks at the threads.
constexpr double kPollSeconds = 0.2;

// Waits until the worker or every pool thread of the listener has ended and returns the text
// that says which (the worker first when both have).
const char* waitForAnEnd(const PACC::Socket::TCPServer& listener,
                         const PACC::Threading::Thread& worker, double pollSeconds = kPollSeconds);

}  // namespace Supervisor
