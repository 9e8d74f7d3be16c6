// The cash-register listener's framing (see RequestListener.h).
#include "front/RequestListener.h"

#include <chrono>
#include <cstring>
#include <exception>

#include "base/FieldCsv.h"
#include "front/CashAnswer.h"
#include "log/LibLogger.h"
#include "log/LogFormat.h"
#include "pacc/SocketException.h"

namespace Front {

namespace {

constexpr double kPollSeconds = 1.0;
constexpr int kOperationCodeField = 3;

// One receive stays below the buffer, so that the request is always a terminated text.
unsigned receiveLimit(const ListenerConfig& config) {
    if (config.requestCapacity == 0) return 0;
    const std::size_t room = config.requestCapacity - 1;
    return config.maxRequestBytes < room ? config.maxRequestBytes : static_cast<unsigned>(room);
}

}  // namespace

RequestListener::RequestListener(unsigned port, unsigned backlog, const ListenerConfig& config)
    : PACC::Socket::TCPServer(port, backlog),
      mConfig(config),
      mReceiveLimit(receiveLimit(config)),
      mRequest(config.requestCapacity > 0 ? config.requestCapacity : 1, '\0') {}

RequestListener::~RequestListener() {
    stopServing();
}

void RequestListener::stopServing() {
    halt();
    wait();
}

void RequestListener::main(int descriptor, const PACC::Socket::ServerThread* thread) {
    onConnectionOpened();
    PACC::Socket::TCP connection(descriptor);
    connection.setSockOpt(PACC::Socket::ReceiveTimeOut, mConfig.receiveTimeOutS);
    connection.setSockOpt(PACC::Socket::SendTimeOut, mConfig.sendTimeOutS);
    if (awaitRequest(connection, *thread)) serveGuarded(connection);
    onConnectionClosing();
    closeConnection(connection);
}

// A silent connection is closed after the silence limit, so that it cannot keep the other
// cash-register requests waiting for longer than that.
bool RequestListener::awaitRequest(PACC::Socket::TCP& connection,
                                   const PACC::Socket::ServerThread& thread) {
    const auto start = std::chrono::steady_clock::now();
    while (!thread.shouldTerminate()) {
        if (connection.RecvDataReady(kPollSeconds)) return true;
        const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
        if (waited.count() >= mConfig.silenceLimitS) {
            onSilence(static_cast<int>(mConfig.silenceLimitS));
            return false;
        }
    }
    return false;
}

void RequestListener::serveGuarded(PACC::Socket::TCP& connection) {
    try {
        serveRequest(connection);
    } catch (const PACC::Socket::Exception&) {
        throw;  // reported by the pool, which serves the next connection
    } catch (const std::exception& e) {
        onServiceError(e.what());
    }
}

void RequestListener::serveRequest(PACC::Socket::TCP& connection) {
    onReceiving();
    // One receive writes at most mReceiveLimit bytes and nothing else writes the buffer, so
    // clearing those and the byte after them clears everything a request can have left.
    char* request = mRequest.data();
    std::memset(request, 0, mReceiveLimit + 1);
    unsigned count = 0;
    connection.receiveMessage(request, &count, mReceiveLimit);
    // The buffer was cleared, so the text ends at the first NUL received, if any.
    onReceived(request);
    if (!passesChecks(request)) {
        sendBare1011(&connection);
        onRejected();
        return;
    }

    char* code = mConfig.operationCode;
    std::memset(code, 0, mConfig.operationCodeSize);
    FieldCsv::extract(kOperationCodeField, request, code,
                      static_cast<int>(mConfig.operationCodeSize), FieldCsv::kSeparator,
                      FieldCsv::serverRules(mConfig.fieldWindow));
    onOperationCode(code);
    if (dispatch(connection, request, code)) return;
    sendBare1011(&connection);
    onUnknownCode(code);
}

bool RequestListener::passesChecks(const char* request) {
    const std::size_t len = std::strlen(request);
    if (len < kMinRequestLength) {
        onTooShort();
        return false;
    }
    return endsWithChecksum(request, len);
}

void RequestListener::closeConnection(PACC::Socket::TCP& connection) {
    try {
        connection.close();
    } catch (const PACC::Socket::Exception& e) {
        Log::Lib::logError(Log::format("LibThread Close Socket ErrCode:%d ErrDesc:%s",
                                       static_cast<int>(e.getErrorCode()), e.getMessage().c_str()));
    }
}

}  // namespace Front
