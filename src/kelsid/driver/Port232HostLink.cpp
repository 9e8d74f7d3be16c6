// The terminal driver's own connection to the SSA host: connect, close, and the two exchanges
// (general and BMP upload) that send a frame and read its answer within the caller's buffer.
#include <cstring>

#include "hostlink/FramedReceive.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "pacc/SocketAddress.h"
#include "pacc/SocketException.h"
#include "pacc/SocketTCP.h"

namespace {

constexpr const char* TAG_UNIT = Port232::LOG_UNIT;
constexpr char TAG_CONNECT[] = "[ConnettiHost]";
constexpr char TAG_CLOSE[] = "[CloseSocket]";
constexpr char TAG_EXCHANGE[] = "[inviaRicevi]";
constexpr char TAG_EXCHANGE_BMP[] = "[inviaRiceviBMP]";

constexpr int LENGTH_FIELD = 3;  // a BMP answer's total length is its third field
constexpr std::size_t LENGTH_FIELD_MAX = 4;
constexpr char SEPARATOR = ';';

constexpr char SEND_FAILED[] = "Errore Send Socket";
constexpr char RECEIVE_FAILED_BMP[] = "****Errore Receive Socket****";
constexpr char RECEIVE_FAILED[] = "Generic Exception in inviaRicevi";

// What differs between the general exchange and the BMP upload's.
struct ExchangeRules {
    const char* tag;
    std::size_t sendChunk;  // bytes of one send (0: the whole frame at once)
    FramedReceive::HeaderReader header;
    const char* receiveFailed;  // log text of a receive failure other than a socket error
};

// How reading an answer ended for the caller.
enum class AnswerEnd { Read, TimedOut, Failed };

void logFailure(const char* text) {
    Log::Pinpad::logError("%s", text);
}

// Sends len bytes of frame in chunks of rules.sendChunk; false after logging a failure.
bool sendFrame(PACC::Socket::TCP& socket, const char* frame, std::size_t len,
               const ExchangeRules& rules) {
    try {
        const std::size_t chunk = rules.sendChunk > 0 ? rules.sendChunk : len;
        for (std::size_t sent = 0; sent < len; sent += chunk) {
            const std::size_t n = len - sent < chunk ? len - sent : chunk;
            socket.sendMessage(frame + sent, static_cast<unsigned>(n));
        }
        return true;
    } catch (const PACC::Socket::Exception& e) {
        Port232::logSocketError(e);
    } catch (...) {
        logFailure(SEND_FAILED);
    }
    return false;
}

// The plan of one answer: at most capacity - 1 bytes (a NUL follows them), HOST_MAX_RECEIVES
// receives, each after a wait of waitSeconds, each taking what the room left allows.
FramedReceive::Plan answerPlan(char* answer, std::size_t capacity, int waitSeconds) {
    FramedReceive::Plan plan;
    plan.data = answer;
    plan.room = capacity - 1;
    plan.waitSeconds = waitSeconds;
    plan.chunkBytes = static_cast<unsigned>(plan.room);
    plan.maxReceives = Port232::HOST_MAX_RECEIVES;
    // The last receive keeps everything it brought, also past the announced total.
    plan.askWithinTotal = false;
    return plan;
}

// Reads the answer into answer (capacity bytes) and terminates it; *received gets its length.
AnswerEnd readAnswer(PACC::Socket::TCP& socket, char* answer, std::size_t capacity, int waitSeconds,
                     const ExchangeRules& rules, std::size_t* received) {
    FramedReceive::Steps steps;
    steps.counted = [&rules](const FramedReceive::Progress& p) {
        Log::Pinpad::logInfo("%s %s datiDaLeggere: %ld", TAG_UNIT, rules.tag,
                             static_cast<long>(p.total) - static_cast<long>(p.received));
    };
    const FramedReceive::Result r = FramedReceive::receive(
        socket, answerPlan(answer, capacity, waitSeconds), rules.header, steps);
    *received = r.progress.received;
    answer[*received] = '\0';
    switch (r.end) {
        case FramedReceive::End::SocketError:
            Port232::logSocketError(*r.error);
            return AnswerEnd::Failed;
        case FramedReceive::End::TimedOut:
            Log::Pinpad::logWarn("Socket Timeout on Receive");
            return AnswerEnd::TimedOut;
        case FramedReceive::End::BufferFull:
            Log::Pinpad::logWarn("%s %s answer longer than its buffer: cut at %zu bytes", TAG_UNIT,
                                 rules.tag, *received);
            return AnswerEnd::Read;
        default:
            return AnswerEnd::Read;
    }
}

// One exchange: what is sent and where the answer goes.
struct Exchange {
    const char* frame;
    std::size_t frameLen;
    bool send;
    char* answer;  // null: nothing is read
    std::size_t answerCapacity;
    int waitSeconds;
};

// Runs one exchange on socket (the driver's host connection, null when there is none) and
// closes the connection through driver after a failure or a time-out. 1 or 0 as inviaRicevi.
int exchange(Port232& driver, PACC::Socket::TCP* socket, const Exchange& x,
             const ExchangeRules& rules, std::size_t* received) {
    if (socket == nullptr) {
        Log::Pinpad::logError("%s %s no connection with the host", TAG_UNIT, rules.tag);
        return 0;
    }
    if (x.send && x.frame == nullptr) return 0;
    if (x.send && !sendFrame(*socket, x.frame, x.frameLen, rules)) {
        driver.CloseSocket();
        return 0;
    }
    if (x.answer == nullptr) return 1;
    AnswerEnd end = AnswerEnd::Failed;
    try {
        end = readAnswer(*socket, x.answer, x.answerCapacity, x.waitSeconds, rules, received);
    } catch (...) {
        logFailure(rules.receiveFailed);
    }
    if (end != AnswerEnd::Read) driver.CloseSocket();
    return end == AnswerEnd::Failed ? 0 : 1;
}

// The length of a frame type, HOST_TYPE_MAX + 1 for a longer one.
std::size_t typeLength(const char* type) {
    return type != nullptr ? strnlen(type, Port232::HOST_TYPE_MAX + 1) : 0;
}

}  // namespace

void Port232::logSocketError(const PACC::Socket::Exception& e) {
    Log::Pinpad::logError("Socket ErrCode:%d ErrDesc:%s", static_cast<int>(e.getErrorCode()),
                          e.getMessage().c_str());
}

int Port232::ConnettiHost(long timeoutMs, const char* address, int port) {
    return connectHost(timeoutMs, address, port, HOST_RECEIVE_SECONDS, false);
}

int Port232::ConnettiHostDTP(long connectMs, const char* ip, int port) {
    return connectHost(connectMs, ip, port, TMO_PAGAMENTO_ADV, true);
}

int Port232::connectHost(long timeoutMs, const char* address, int port, int receiveSeconds,
                         bool logTimeouts) {
    try {
        hostSocket.reset(new PACC::Socket::TCP());
        hostAddress.reset(new PACC::Socket::Address(static_cast<unsigned>(port),
                                                    address != nullptr ? address : ""));
        hostSocket->connect_withTimeout(*hostAddress, timeoutMs);
        // The connect opens a fresh descriptor: the time-outs go on the connected one.
        hostSocket->setSockOpt(PACC::Socket::ReceiveTimeOut, receiveSeconds);
        hostSocket->setSockOpt(PACC::Socket::SendTimeOut, HOST_SEND_SECONDS);
        if (logTimeouts) {
            Log::Pinpad::logInfo("%s %s Receive timeout value (sec): %d", TAG_UNIT, TAG_CONNECT,
                                 receiveSeconds);
            Log::Pinpad::logInfo("%s %s Send timeout value (sec): %d", TAG_UNIT, TAG_CONNECT,
                                 HOST_SEND_SECONDS);
        }
        Log::Pinpad::logInfo("%s %s Successfully Connected with server", TAG_UNIT, TAG_CONNECT);
        return 1;
    } catch (const PACC::Socket::Exception& e) {
        logSocketError(e);
    } catch (...) {
        logFailure("Generic Exception in ConnettiHost");
    }
    return 0;
}

int Port232::CloseSocket() {
    try {
        if (hostSocket) hostSocket->close();
        Log::Pinpad::logInfo("%s %s Socket Closed", TAG_UNIT, TAG_CLOSE);
        return 1;
    } catch (const PACC::Socket::Exception& e) {
        logSocketError(e);
    } catch (...) {
        logFailure("Exception in CloseSocket - Generic");
    }
    return 0;
}

int Port232::inviaRicevi(const char* frame, unsigned int frameLen, char* answer,
                         std::size_t answerCapacity, unsigned int* answerLen, int sendOnly,
                         int skipSend, int waitSeconds, const char* type, int closeAfter) {
    const bool reads = sendOnly == 0;
    if (reads && (answer == nullptr || answerCapacity == 0)) return 0;
    const ExchangeRules rules{
        TAG_EXCHANGE, 0,
        FramedReceive::decimalAt(typeLength(type) + HOST_LENGTH_OFFSET, HOST_LENGTH_DIGITS),
        RECEIVE_FAILED};
    const Exchange x{frame,          frameLen,   skipSend == 0, reads ? answer : nullptr,
                     answerCapacity, waitSeconds};
    std::size_t received = 0;
    const int result = exchange(*this, hostSocket.get(), x, rules, &received);
    if (reads && answerLen != nullptr) *answerLen = static_cast<unsigned int>(received);
    if (result == 1 && closeAfter != 0) CloseSocket();
    return result;
}

int Port232::inviaRiceviBMP(const char* frame, char* answer, std::size_t answerCapacity,
                            int frameLen, const char* /*type*/, int* answerLen, int waitSeconds) {
    if (answer == nullptr || answerCapacity == 0 || frameLen < 0) return 0;
    const ExchangeRules rules{
        TAG_EXCHANGE_BMP, HOST_SEND_CHUNK,
        FramedReceive::decimalField(LENGTH_FIELD, LENGTH_FIELD_MAX, SEPARATOR), RECEIVE_FAILED_BMP};
    const Exchange x{frame,      static_cast<std::size_t>(frameLen), true, answer, answerCapacity,
                     waitSeconds};
    std::size_t received = 0;
    const int result = exchange(*this, hostSocket.get(), x, rules, &received);
    if (answerLen != nullptr) *answerLen = static_cast<int>(received);
    return result;
}
