// The cash-register listener's framing, shared by the servers: one request per connection,
// the silence limit, one bounded receive, the length and checksum tests, the bare "1011" and
// the dispatch on the program's table. The program supplies the table and its log lines.
// One serving thread accepts connections as they come and holds those that have not sent yet;
// it serves the ones that have, one at a time in the order they arrived, so that a silent
// connection never delays a request.
#pragma once

#include <cstddef>
#include <vector>

#include "pacc/PendingConnections.h"
#include "pacc/SocketTCP.h"
#include "pacc/SocketTCPServer.h"

namespace Front {

// Shorter requests are malformed: at least six characters of text and the checksum.
constexpr std::size_t kMinRequestLength = 8;
// Listen queue of the servers' ports: a burst of connections waits there instead of being
// retried by the peers' SYN timers.
constexpr unsigned kListenBacklog = 64;
// Connections held at once while they have sent nothing, unless the program says otherwise.
constexpr std::size_t kDefaultHeldConnections = 64;

// What a program sets of its listener.
struct ListenerConfig {
    unsigned maxRequestBytes;  // one receive takes at most this many, and less than the buffer
    double receiveTimeOutS;    // per connection
    double sendTimeOutS;       // per connection
    double silenceLimitS;      // an open connection silent this long is closed unanswered
    // Silent connections held at once; past it the oldest silent one is closed unanswered.
    std::size_t heldConnections = kDefaultHeldConnections;
    // The request buffer, terminator included.
    std::size_t requestCapacity;
    // Where the code of the request being served is kept (lib_tipoOp), and its size: field 3
    // keeps at most size - 1 characters.
    char* operationCode;
    std::size_t operationCodeSize;
    // Search window of the program's field reader (FieldCsv).
    int fieldWindow;
};

class RequestListener : public PACC::Socket::TCPServer {
  public:
    // Binds port on all interfaces and listens with backlog; raises PACC::Socket::Exception
    // when that fails. The request buffer (requestCapacity characters) is allocated once, here.
    RequestListener(unsigned port, unsigned backlog, const ListenerConfig& config);
    // Halts the pool and waits for it; the program's class must do so first in its own
    // destructor (stopServing), while its hooks still exist.
    ~RequestListener() override;

  protected:
    // Accepts what comes, holds it until it sends, closes what stays silent past the limit,
    // and returns the connection that sent first (see PACC::Socket::TCPServer).
    int nextConnection(const PACC::Socket::ServerThread& thread) override;
    // Serves one connection that has sent: one request, its answer, the close. A
    // PACC::Socket::Exception goes to the pool, which serves the next connection.
    void main(int descriptor, const PACC::Socket::ServerThread* thread) override;

    // Asks the pool thread to stop and waits for it.
    void stopServing();

    // Calls the table's handler of code with the request; false when the table has no row
    // for it (the listener then answers the bare "1011").
    virtual bool dispatch(PACC::Socket::TCP& connection, char* request, const char* code) = 0;

    // The program's log lines, in the order of the road; each writes nothing by default.
    virtual void onConnectionOpened() {}        // accepted, before the time-outs are set
    virtual void onSilence(int /*seconds*/) {}  // closing a silent connection
    virtual void onCrowded() {}    // closing the oldest silent connection to make room for one
    virtual void onReceiving() {}  // data is ready, before the receive
    virtual void onReceived(const char* /*request*/) {}    // the text as received
    virtual void onTooShort() {}                           // below kMinRequestLength
    virtual void onRejected() {}                           // after the bare "1011" of a bad request
    virtual void onOperationCode(const char* /*code*/) {}  // field 3, before the lookup
    virtual void onUnknownCode(const char* /*code*/) {}    // after its bare "1011"
    virtual void onServiceError(const char* /*what*/) {}   // another exception of the service
    virtual void onConnectionClosing() {}                  // before the close

  private:
    double waitSeconds(const PACC::Socket::ServerThread& thread) const;
    void admitIncoming();
    void closeSilent();
    void closeAllHeld();
    void closeUnanswered(PACC::Socket::TCP& connection);
    void serveGuarded(PACC::Socket::TCP& connection);
    void serveRequest(PACC::Socket::TCP& connection);
    bool passesChecks(const char* request);
    void closeConnection(PACC::Socket::TCP& connection);

    ListenerConfig mConfig;
    unsigned mReceiveLimit;
    std::vector<char> mRequest;
    PACC::Socket::PendingConnections mHeld;  // used by the serving thread only
};

}  // namespace Front
