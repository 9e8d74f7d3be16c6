// The cash-register listener's framing, shared by the servers: one request per connection,
// the silence limit, the request gathered from however many segments it comes in, the length
// and checksum tests, the bare "1011" and the dispatch on the program's table. The program
// supplies the table and its log lines.
// One serving thread accepts connections as they come and holds those whose request is not in
// yet, gathering their bytes as they arrive; it serves the ones whose request is in, one at a
// time in the order they arrived, so that neither a silent connection nor one waiting for the
// rest of its request ever delays another request.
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
// Connections held at once while their request is not in, unless the program says otherwise.
constexpr std::size_t kDefaultHeldConnections = 64;
// A request that has begun and then brings no byte for this long is judged as it stands (a
// request cut short gets its "1011"). The client libraries send a request in one send: a loaded
// 2-core machine delivers the rest of one send well within a second, and a second is still a
// prompt answer beside the client's wait for it and the silence limits (6 s and 20 s).
constexpr double kRequestPauseS = 1.0;

// The number of ';'-closed fields a request of code (field 3, as the listener keeps it) needs
// before its checksum; 0 when any number does.
using FieldsNeeded = std::size_t (*)(const char* code);

// The literal last field that the requests to vantor end with; several send their checksum
// right after it, without a ';' between.
constexpr char kLastField[] = "LAST";

// True when the length bytes received are a whole request, so that none is waited for after
// them: fields and the checksum of them (at least kMinRequestLength in all), the checksum
// following the ';' that closes the last field or directly the field "LAST" (";LAST" and the
// checksum); or a NUL among them (the text ends there and can no longer grow). A checksum after
// any other text is taken as a lookalike: the request waits for its rest (or the pause).
bool isWholeRequest(const char* bytes, std::size_t length);

// True when the length bytes (a request that ends with its checksum) close field 3 and at least
// the fields its code needs; the code is read as field 3's first codeChars characters. Always
// true without fieldsNeeded.
bool hasNeededFields(const char* bytes, std::size_t length, std::size_t codeChars,
                     FieldsNeeded fieldsNeeded);

// What a program sets of its listener.
struct ListenerConfig {
    unsigned maxRequestBytes;  // a request holds at most this many, and less than the buffer
    double receiveTimeOutS;    // per connection
    double sendTimeOutS;       // per connection
    // An open connection silent this long is closed unanswered; one whose request has begun
    // but is not in by then gets the bare "1011".
    double silenceLimitS;
    // A begun request that brings no byte for this long gets the bare "1011".
    double pauseLimitS = kRequestPauseS;
    // Connections held at once; past it the oldest silent one is closed unanswered.
    std::size_t heldConnections = kDefaultHeldConnections;
    // The request buffer, terminator included.
    std::size_t requestCapacity;
    // Where the code of the request being served is kept (lib_tipoOp), and its size: field 3
    // keeps at most size - 1 characters.
    char* operationCode;
    std::size_t operationCodeSize;
    // Search window of the program's field reader (FieldCsv).
    int fieldWindow;
    // The fields each code needs: a request whose checksum closes fewer is not whole yet (it
    // waits for the rest), and once judged, gets the bare "1011". Null: the checksum alone.
    FieldsNeeded fieldsNeeded = nullptr;
};

// Served by one pool thread (run(1, ...)): the request a connection is served with is gathered
// by the same thread before it serves it. A full set of held connections never stops the
// listener accepting: the oldest silent connection is closed, or else the begun request that
// has waited longest gets the bare "1011", so that a whole request (a state query) is served at
// once whatever other clients trickle.
class RequestListener : public PACC::Socket::TCPServer {
  public:
    // Binds port on all interfaces and listens with backlog; raises PACC::Socket::Exception
    // when that fails. The request buffer (requestCapacity characters) and the room of each held
    // connection (the request's bound) are allocated once, here.
    RequestListener(unsigned port, unsigned backlog, const ListenerConfig& config);
    // Halts the pool and waits for it; the program's class must do so first in its own
    // destructor (stopServing), while its hooks still exist.
    ~RequestListener() override;

  protected:
    // Accepts what comes, holds it while its request comes in, closes what stays silent past
    // the limit, and returns the connection whose request was in first (see
    // PACC::Socket::TCPServer).
    int nextConnection(const PACC::Socket::ServerThread& thread) override;
    // Serves the connection takeDue() gave last: its request, its answer, the close. A
    // PACC::Socket::Exception goes to the pool, which serves the next connection.
    void main(int descriptor, const PACC::Socket::ServerThread* thread) override;

    // The steps of nextConnection(), for a caller that drives them itself (the pool never
    // runs then). holdConnection() takes an accepted connection over. awaitActivity() waits up
    // to seconds for bytes on the held connections (or a connection to accept), gathers them
    // and applies the silence and pause limits. takeDue() puts the request of the oldest
    // connection whose request is in (or will not come) into the request buffer and returns
    // that connection, to be served by main(); -1 when there is none.
    void holdConnection(int descriptor);
    void awaitActivity(double seconds);
    int takeDue();

    // Asks the pool thread to stop and waits for it.
    void stopServing();

    // Calls the table's handler of code with the request; false when the table has no row
    // for it (the listener then answers the bare "1011").
    virtual bool dispatch(PACC::Socket::TCP& connection, char* request, const char* code) = 0;

    // The program's log lines, in the order of the road; each writes nothing by default.
    virtual void onConnectionOpened() {}        // accepted, before the time-outs are set
    virtual void onSilence(int /*seconds*/) {}  // closing a silent connection
    virtual void onCrowded() {}  // closing the oldest silent connection to make room for one
    // answering the bare "1011" to the begun request that waited longest, to make room for one
    virtual void onCrowdedOut() {}
    virtual void onReceiving() {}                          // the request is in, before it is judged
    virtual void onReceived(const char* /*request*/) {}    // the text as received
    virtual void onTooShort() {}                           // below kMinRequestLength
    virtual void onRejected() {}                           // after the bare "1011" of a bad request
    virtual void onOperationCode(const char* /*code*/) {}  // field 3, before the lookup
    virtual void onUnknownCode(const char* /*code*/) {}    // after its bare "1011"
    virtual void onServiceError(const char* /*what*/) {}   // another exception of the service
    virtual void onConnectionClosing() {}                  // before the close

  private:
    double waitSeconds(double pollSeconds) const;
    bool isComplete(const char* bytes, std::size_t length) const;
    bool makeRoom();
    void admitIncoming();
    void closeSilent();
    void markStalled();
    void closeAllHeld();
    void closeUnanswered(PACC::Socket::TCP& connection);
    void serveGuarded(PACC::Socket::TCP& connection);
    void serveRequest(PACC::Socket::TCP& connection);
    bool passesChecks(const char* request);
    void closeConnection(PACC::Socket::TCP& connection);

    ListenerConfig mConfig;
    unsigned mReceiveLimit;
    std::vector<char> mRequest;
    std::size_t mRequestLength = 0;          // bytes of the request takeDue() took last
    PACC::Socket::PendingConnections mHeld;  // used by the serving thread only
};

}  // namespace Front
