// Listening socket, its pool of accept threads and the per-connection hand-off.
#include "pacc/SocketTCPServer.h"

#include <cxxabi.h>

#include <cstdio>
#include <exception>

#include "pacc/PaccAssert.h"

namespace PACC {
namespace Socket {

namespace {
const double kDefaultLingerSeconds = 10.0;
const double kAcceptRetryPause = 0.05;  // after a failed accept, before polling again

void printError(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
}

// Runs step and prints what it raises; the unwinding of a thread that exits goes on.
template <typename Step>
void runGuarded(Step&& step, const char* unknownText) {
    // The Socket and Threading handlers come before std::exception so that their getMessage()
    // text, which carries the error kind, is printed rather than the bare what().
    try {
        step();
    } catch (const Exception& e) {
        printError(e.getMessage().c_str());
    } catch (const Threading::Exception& e) {
        printError(e.getMessage().c_str());
    } catch (const std::exception& e) {
        printError(e.what());
    } catch (...) {
        if (abi::__cxa_current_exception_type() == nullptr) throw;  // thread exit unwinding
        printError(unknownText);
    }
}
}  // namespace

TCPServer::TCPServer() : TCP(), Threading::Mutex() {
    setDefaultOptions();
}

TCPServer::TCPServer(unsigned port, unsigned backlog) : TCP(), Threading::Mutex() {
    // A failure raises; the socket is closed again by the base's destructor.
    setDefaultOptions();
    // Options are set before bind() because address reuse only affects a bind that follows it.
    bind(port);
    listen(backlog);
}

TCPServer::~TCPServer() {
    for (ServerThread* thread : mPool) {
        if (thread->isRunning()) {
            PACC_ASSERT_FAILED(
                "Destructor called without first halting the server and waiting for the threads "
                "to terminate. Please correct the situation because it is potentially very "
                "hazardous!");
        }
    }
    for (ServerThread* thread : mPool) delete thread;
    mPool.clear();
}

void TCPServer::setDefaultOptions() {
    setSockOpt(ReuseAddress, 1);
    setSockOpt(Linger, kDefaultLingerSeconds);
}

void TCPServer::run(unsigned threads, double pollTimeOut) {
    // A wake-up left raised by an earlier halt() would otherwise cut every poll of the new threads
    // short at once.
    mHalted.clear();
    for (unsigned i = 0; i < threads; ++i) {
        // Each ServerThread starts its accept loop in its constructor; calling run() again adds
        // threads to the pool rather than replacing it.
        mPool.push_back(new ServerThread(this, pollTimeOut));
    }
}

void TCPServer::wait() {
    for (ServerThread* thread : mPool) {
        // A pool thread calling wait() from inside main() would otherwise wait for itself forever.
        if (!thread->isSelf()) thread->wait(true);
    }
}

bool TCPServer::isServing() const {
    for (const ServerThread* thread : mPool) {
        if (thread->isRunning()) return true;
    }
    return false;
}

void TCPServer::halt() {
    for (ServerThread* thread : mPool) {
        // The cancel flag is set before the wake-up is raised, so the poller it wakes already sees
        // it.
        thread->lock();
        thread->cancel();
        thread->unlock();
    }
    mHalted.raise();
}

ServerThread::ServerThread(TCPServer* server, double pollTimeOut)
    : mServer(server), mTimeOut(pollTimeOut) {
    // mServer and mTimeOut are set before the thread starts, so main() sees them.
    run();
}

ServerThread::~ServerThread() {
    wait(true);
}

bool ServerThread::shouldTerminate() const {
    lock();
    bool cancelled = isCancelled();
    unlock();
    return cancelled;
}

int TCPServer::nextConnection(const ServerThread& thread) {
    // A halt during the poll makes waitForActivity() return false, and the loop condition then
    // sees the cancel flag.
    while (!thread.shouldTerminate() && !waitForActivity(thread.pollTimeOut(), haltDescriptor())) {
    }
    // Checked again: activity and a halt may coincide.
    if (thread.shouldTerminate()) return kHalted;
    try {
        return accept();
    } catch (const Exception& e) {
        printError(e.getMessage().c_str());
    }
    // A failed accept is only printed; main() pauses kAcceptRetryPause, 50 ms, then asks again.
    return kNoConnection;
}

// The server's next connection, taken under the accept lock; nothing it raises ends the thread.
int ServerThread::takeNext() {
    int descriptor = TCPServer::kNoConnection;
    // Only one pool thread polls and accepts at a time; the others block here, and runGuarded
    // keeps an ordinary exception from skipping the unlock.
    mServer->Threading::Mutex::lock();
    runGuarded([&] { descriptor = mServer->nextConnection(*this); },
               "ServerThread::main() unknown exception while waiting for a connection");
    mServer->Threading::Mutex::unlock();
    return descriptor;
}

void ServerThread::serve(int descriptor) {
    runGuarded([&] { mServer->main(descriptor, this); },
               "ServerThread::main() unknown exception while serving a connection");
}

void ServerThread::main() {
    while (!isCancelled()) {
        const int descriptor = takeNext();
        if (descriptor == TCPServer::kHalted) break;
        // Any other negative value is a failed accept; a valid descriptor is served to its end
        // before this thread takes another.
        if (descriptor < 0) {
            Thread::sleep(kAcceptRetryPause);
            continue;
        }
        serve(descriptor);
    }
}

}  // namespace Socket
}  // namespace PACC
