// Listening TCP socket with a pool of accept threads that hand each connection to main().
#pragma once

#include <vector>

#include "pacc/SocketTCP.h"
#include "pacc/ThreadingMutex.h"
#include "pacc/ThreadingThread.h"
#include "pacc/WakeSignal.h"

namespace PACC {
namespace Socket {

class ServerThread;

// Derive, implement main(descriptor, thread) and call run(threads, pollTimeOut).
// The constructor sets address reuse and a 10-second linger, binds all interfaces and
// listens (AddressInUse when the port is taken). Each pool thread takes the next connection
// under the accept lock (nextConnection(): by default it polls and accepts one), then serves
// it to its end; whatever nextConnection() or main() raises is printed on the error stream
// and the pool goes on. The poll also waits on a wake-up that halt() raises, so that a halted
// pool stops at once; the poll time-out stays the bound when the system gave no wake-up
// descriptor.
// Before destruction call halt() and wait() (a derived class does so in its destructor);
// destroying a server whose pool still runs ends the process with status 255.
class TCPServer : private TCP, private Threading::Mutex {
    friend class ServerThread;

  public:
    TCPServer();  // socket only, not bound
    TCPServer(unsigned port, unsigned backlog);
    virtual ~TCPServer();

    // What nextConnection() returns when it has no connection to serve.
    static constexpr int kNoConnection = -1;  // accepting failed: the pool pauses, then asks again
    static constexpr int kHalted = -2;        // the pool is halted: the thread stops

    void run(unsigned threads, double pollTimeOut);  // starts that many pool threads
    void wait();             // waits until every pool thread (except the caller's) has stopped
    void halt();             // asks every pool thread to stop and wakes the one that polls
    bool isServing() const;  // true while at least one pool thread runs

    using Port::getSockAddress;  // the bound local address (e.g. the port chosen for port 0)

  protected:
    // Serves one accepted connection; owns `descriptor` and must close it: wrap it in a
    // `PACC::Socket::TCP` (spelled out in full: inside a derived class the bare name TCP
    // names the private base). `thread->shouldTerminate()` tells whether the pool is being halted.
    virtual void main(int descriptor, const ServerThread* thread) = 0;

    // The descriptor of the next connection to serve, or kNoConnection / kHalted; called by a
    // pool thread under the accept lock. By default: waits until the listening socket or the
    // wake-up is readable (thread.pollTimeOut() at a time) and accepts one connection.
    virtual int nextConnection(const ServerThread& thread);

    // For a nextConnection() of a derived class: the listening and wake-up descriptors to
    // poll (the wake-up may be -1), and one accept (raises PACC::Socket::Exception).
    int listeningDescriptor() const { return getDescriptor(); }
    int haltDescriptor() const { return mHalted.descriptor(); }
    int acceptConnection() { return accept(); }

    void setDefaultOptions();

  private:
    std::vector<ServerThread*> mPool;
    WakeSignal mHalted;  // raised by halt(), cleared by run()
};

// One pool thread of a TCPServer; starts in its constructor.
class ServerThread : public Threading::Thread {
  public:
    ServerThread(TCPServer* server, double pollTimeOut);
    ~ServerThread() override;

    bool shouldTerminate() const;  // the cancel flag, read under the thread's lock
    double pollTimeOut() const { return mTimeOut; }

  protected:
    void main() override;  // the accept loop

  private:
    int takeNext();
    void serve(int descriptor);

    TCPServer* mServer;
    double mTimeOut;
};

}  // namespace Socket
}  // namespace PACC
