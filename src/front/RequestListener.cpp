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

using Clock = PACC::Socket::PendingConnections::Clock;

constexpr int kOperationCodeField = 3;
// A negative linger switches lingering off: close() returns at once.
constexpr double kNoLinger = -1.0;
// Room for the operation code read while a request comes in (the listener keeps fewer).
constexpr std::size_t kCodeRoom = 16;
constexpr std::size_t kLastFieldLength = sizeof kLastField - 1;

Clock::duration toDuration(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// The characters of field 3 the listener keeps.
std::size_t codeChars(const ListenerConfig& config) {
    return config.operationCodeSize > 0 ? config.operationCodeSize - 1 : 0;
}

// The request stays below the buffer, so that it is always a terminated text.
unsigned receiveLimit(const ListenerConfig& config) {
    if (config.requestCapacity == 0) return 0;
    const std::size_t room = config.requestCapacity - 1;
    return config.maxRequestBytes < room ? config.maxRequestBytes : static_cast<unsigned>(room);
}

// The text before the checksum (text bytes) ends with a ';' or with the field "LAST".
bool closesLastField(const char* bytes, std::size_t text) {
    if (text > 0 && bytes[text - 1] == FieldCsv::kSeparator) return true;
    return text > kLastFieldLength && bytes[text - kLastFieldLength - 1] == FieldCsv::kSeparator &&
           std::memcmp(bytes + text - kLastFieldLength, kLastField, kLastFieldLength) == 0;
}

}  // namespace

bool isWholeRequest(const char* bytes, std::size_t length) {
    if (std::memchr(bytes, '\0', length) != nullptr) return true;
    if (length < kMinRequestLength) return false;
    return closesLastField(bytes, length - kChecksumLength) && endsWithChecksum(bytes, length);
}

bool hasNeededFields(const char* bytes, std::size_t length, std::size_t codeChars,
                     FieldsNeeded fieldsNeeded) {
    if (fieldsNeeded == nullptr) return true;
    const std::size_t text = length > kChecksumLength ? length - kChecksumLength : 0;
    std::size_t closed = 0;
    for (std::size_t i = 0; i < text && bytes[i] != '\0'; ++i) {
        if (bytes[i] == FieldCsv::kSeparator) ++closed;
    }
    if (closed < static_cast<std::size_t>(kOperationCodeField)) return false;
    char code[kCodeRoom] = {0};
    const std::size_t size = codeChars + 1 < sizeof code ? codeChars + 1 : sizeof code;
    FieldCsv::extract(kOperationCodeField, bytes, code, static_cast<int>(size),
                      FieldCsv::kSeparator, FieldCsv::serverRules(static_cast<int>(text)));
    return closed >= fieldsNeeded(code);
}

RequestListener::RequestListener(unsigned port, unsigned backlog, const ListenerConfig& config)
    : PACC::Socket::TCPServer(port, backlog),
      mConfig(config),
      mReceiveLimit(receiveLimit(config)),
      mRequest(config.requestCapacity > 0 ? config.requestCapacity : 1, '\0'),
      mHeld(config.heldConnections, mReceiveLimit,
            [this](const char* bytes, std::size_t length) { return isComplete(bytes, length); }) {}

// A NUL ends the text: nothing that comes after it can make the request whole.
bool RequestListener::isComplete(const char* bytes, std::size_t length) const {
    if (!isWholeRequest(bytes, length)) return false;
    if (std::memchr(bytes, '\0', length) != nullptr) return true;
    return hasNeededFields(bytes, length, codeChars(mConfig), mConfig.fieldsNeeded);
}

RequestListener::~RequestListener() {
    stopServing();
}

void RequestListener::stopServing() {
    halt();
    wait();
}

int RequestListener::nextConnection(const PACC::Socket::ServerThread& thread) {
    for (;;) {
        if (thread.shouldTerminate()) {
            closeAllHeld();
            return kHalted;
        }
        const int due = takeDue();
        if (due >= 0) return due;
        awaitActivity(waitSeconds(thread.pollTimeOut()));
    }
}

// Called while no held connection is due, so that a full set can always make room: the listening
// socket is always polled.
void RequestListener::awaitActivity(double seconds) {
    const auto activity = mHeld.wait(listeningDescriptor(), haltDescriptor(), seconds);
    closeSilent();
    markStalled();
    if (activity.incoming) admitIncoming();
}

// The request buffer holds the request and a terminator; nothing else writes it, so clearing
// the bytes a request can fill and the one after them clears all a request can have left.
int RequestListener::takeDue() {
    return mHeld.releaseDue(mRequest.data(), mReceiveLimit + 1, &mRequestLength);
}

void RequestListener::main(int descriptor, const PACC::Socket::ServerThread* /*thread*/) {
    PACC::Socket::TCP connection(descriptor);
    connection.setSockOpt(PACC::Socket::ReceiveTimeOut, mConfig.receiveTimeOutS);
    connection.setSockOpt(PACC::Socket::SendTimeOut, mConfig.sendTimeOutS);
    serveGuarded(connection);
    onConnectionClosing();
    closeConnection(connection);
}

// Until the first held connection reaches its silence or pause limit, at most one poll period.
double RequestListener::waitSeconds(double pollSeconds) const {
    double seconds = pollSeconds;
    if (mHeld.size() == 0) return seconds;
    const std::chrono::duration<double> left =
        mHeld.nextLimit(toDuration(mConfig.silenceLimitS), toDuration(mConfig.pauseLimitS)) -
        Clock::now();
    if (left.count() < seconds) seconds = left.count() > 0 ? left.count() : 0;
    return seconds;
}

// Accepts one connection and holds it. When the set is full, the oldest silent connection
// makes room, or else the begun request that has waited longest, which gets the bare "1011"
// (it is cut short). Only when every held request is in (served before the next wait) does the
// newcomer wait in the listen queue.
void RequestListener::admitIncoming() {
    if (mHeld.full() && !makeRoom()) return;
    holdConnection(acceptConnection());
}

bool RequestListener::makeRoom() {
    const int silent = mHeld.releaseOldestSilent();
    if (silent >= 0) {
        PACC::Socket::TCP evicted(silent);
        onCrowded();
        closeUnanswered(evicted);
        return true;
    }
    const int begun = mHeld.releaseLongestWaiting();
    if (begun < 0) return false;
    PACC::Socket::TCP evicted(begun);
    try {
        // The close hands the answer to the system and returns: the listener never waits for
        // the peer of a connection it drops to acknowledge it.
        evicted.setSockOpt(PACC::Socket::Linger, kNoLinger);
        sendBare1011(&evicted);
    } catch (const PACC::Socket::Exception&) {
        // The peer is gone: nothing more to tell it.
    }
    onCrowdedOut();
    closeUnanswered(evicted);
    return true;
}

void RequestListener::holdConnection(int descriptor) {
    if (!mHeld.hold(descriptor, Clock::now())) {
        PACC::Socket::TCP refused(descriptor);  // only a caller of its own overfills the set
        closeConnection(refused);
        return;
    }
    onConnectionOpened();
}

// A silent connection is closed after the silence limit, so that it cannot keep the other
// cash-register requests waiting for longer than that.
void RequestListener::closeSilent() {
    const Clock::time_point cutoff = Clock::now() - toDuration(mConfig.silenceLimitS);
    for (int descriptor = mHeld.releaseSilentSince(cutoff); descriptor >= 0;
         descriptor = mHeld.releaseSilentSince(cutoff)) {
        PACC::Socket::TCP connection(descriptor);
        onSilence(static_cast<int>(mConfig.silenceLimitS));
        closeUnanswered(connection);
    }
}

// A request that has begun and stays incomplete past the pause, or past the silence limit, is
// judged as it stands.
void RequestListener::markStalled() {
    const Clock::time_point now = Clock::now();
    mHeld.markStalled(now - toDuration(mConfig.pauseLimitS),
                      now - toDuration(mConfig.silenceLimitS));
}

// A halted listener closes what it holds unanswered.
void RequestListener::closeAllHeld() {
    for (int descriptor = mHeld.releaseAny(); descriptor >= 0; descriptor = mHeld.releaseAny()) {
        PACC::Socket::TCP connection(descriptor);
        closeUnanswered(connection);
    }
}

void RequestListener::closeUnanswered(PACC::Socket::TCP& connection) {
    onConnectionClosing();
    closeConnection(connection);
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
    char* request = mRequest.data();
    if (mRequestLength == 0) {
        // The peer ended or failed before its first byte: the receive reports it to the pool.
        unsigned count = 0;
        connection.receiveMessage(request, &count, mReceiveLimit);
    }
    // takeDue() cleared the buffer past the request, so the text ends at its first NUL, if any.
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
    return endsWithChecksum(request, len) &&
           hasNeededFields(request, len, codeChars(mConfig), mConfig.fieldsNeeded);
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
