// SSA link: construction, the connection to the SSA host and the send-and-receive exchange.
#include "hostlink/SsaServer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "hostlink/FramedReceive.h"
#include "pacc/SocketException.h"

namespace Server {

namespace {

// Reported only in the DEBUG line the constructor writes.
const char* const LIB_VERSION = "1.0.0.0";
const std::string TAG = "[SsaServer]";
const std::string TAG_CONNETTI = " [ConnettiHost] ";
const std::string TAG_SEND_RECEIVE = " [inviaRicevi] ";
const std::string TAG_CLOSE = " [CloseSocket] ";
const char* const NOT_DONE = "NON FATTOOOOOOOOOOOOOOOOOOO";

const int RECEIVE_TIMEOUT_SEC = 20;
const int SEND_TIMEOUT_SEC = 5;
// The answer repeats the request's head, so its three length digits follow the type, then ';', the
// 16-character identifier and ';': 1 + 16 + 1 = 18.
const std::size_t ANSWER_LENGTH_OFFSET = 18;  // after the type: ';', identifier, ';'
const std::size_t ANSWER_LENGTH_DIGITS = 3;

std::string tagged(const std::string& functionTag, const std::string& text) {
    return TAG + functionTag + text;
}

// The header of an answer to a record of the given type: its length digits are read once
// they are all in, however the host's bytes were cut into segments.
FramedReceive::HeaderReader answerHeader(const char* type) {
    // A null type counts as empty, which puts the digits at offset 18. A 15-character type gives
    // 15 + 18 = 33, so digits 33 to 35 are read. A 16-character type moves them one byte on, to 34
    // to 36.
    const std::size_t offset = (type ? std::strlen(type) : 0) + ANSWER_LENGTH_OFFSET;
    return FramedReceive::decimalAt(offset, ANSWER_LENGTH_DIGITS);
}

}  // namespace

// Field 1 of a record. sendRecord reads it back from the record and passes it to the exchange,
// where its length places the answer's length digits.
const char* const SSA_TYPE_CIPHERED = "PEL-!-ZQLV.LIBR";
const char* const SSA_TYPE_RECEIPT = "PEL-!-ZQLV.LIBR2";
const char* const SSA_OVER_LENGTH_REASON = "record over 4999 characters";
// The reason text spells out the limit, so changing kRecordMax without it stops the build.
static_assert(SsaLimits::kRecordMax == 4999, "the set-aside reason names the longest record");

// Only stores the host address, version digits and logger. No connection is made until
// ConnettiHost.
Ssa::Ssa(int hostPort, const std::string& hostIp, const std::string& versionDigits,
         std::shared_ptr<Log::ILogger> linkLogger)
    : ip(hostIp), port(hostPort), libVersionDigits(versionDigits), logger(std::move(linkLogger)) {
    say(Log::LogGravity::DEBUG, std::string("Created SSA from libServer v") + LIB_VERSION);
}

Ssa::~Ssa() {
    logger.reset();
    address.reset();
    socket.reset();
}

// Without a logger every line is dropped silently. The level arrives as int and is cast back to
// the logger's gravity type.
void Ssa::say(int level, const std::string& text) {
    if (!logger) return;
    logger->log(static_cast<Log::LogGravity::Value>(level), nullptr, text);
}

void Ssa::logSocketError(int level, const std::string& prefix, int kind, const std::string& text) {
    say(level, prefix + std::to_string(kind) + " ErrDesc:" + text);
}

// Each call builds a new socket and address, releasing any earlier ones. If the connect throws,
// socket still holds the new unconnected object.
bool Ssa::ConnettiHost(long timeoutMs, const std::string& hostIp, int hostPort) {
    using Log::LogGravity::INFO;
    try {
        say(INFO, tagged(TAG_CONNETTI, "Constructing new TCP Socket"));
        socket.reset(new PACC::Socket::TCP());
        say(INFO, tagged(TAG_CONNETTI,
                         "Receive timeout value (sec): " + std::to_string(RECEIVE_TIMEOUT_SEC)));
        say(INFO,
            tagged(TAG_CONNETTI, "Send timeout value (sec): " + std::to_string(SEND_TIMEOUT_SEC)));
        address.reset(new PACC::Socket::Address(static_cast<unsigned>(hostPort), hostIp));
        say(INFO, tagged(TAG_CONNETTI,
                         "Connecting with timeout value (ms): " + std::to_string(timeoutMs)));
        socket->connect_withTimeout(*address, timeoutMs);
        // The connect opens a fresh descriptor: the time-outs go on the connected one.
        socket->setSockOpt(PACC::Socket::ReceiveTimeOut, RECEIVE_TIMEOUT_SEC);
        socket->setSockOpt(PACC::Socket::SendTimeOut, SEND_TIMEOUT_SEC);
        say(INFO, tagged(TAG_CONNETTI, "Successfully Connected with server"));
        return true;
    } catch (const PACC::Socket::Exception& e) {
        // Any socket failure here (name, refusal, connect time-out) ends in false. sendRecord's
        // path counts that as HostDown.
        logSocketError(Log::LogGravity::ERROR, "Socket ErrCode:", e.getErrorCode(), e.getMessage());
    } catch (...) {
        say(Log::LogGravity::ERROR, "Generic Exception in ConnettiHost");
    }
    return false;
}

// Reads an answer into rx with at most kMaxReads receives, until the length its head announces
// is in.
FramedReceive::Result Ssa::receiveAnswer(char* rx, unsigned rxCapacity, int timeoutSec,
                                         const char* type) {
    using namespace Log::LogGravity;
    // The receive writes into rx, never more than rxCapacity bytes. It reads at most kReadChunk
    // bytes per receive and stops after kMaxReads receives.
    FramedReceive::Plan plan;
    plan.data = rx;
    plan.room = rxCapacity;
    plan.waitSeconds = timeoutSec;
    plan.chunkBytes = SsaLimits::kReadChunk;
    plan.maxReceives = SsaLimits::kMaxReads;
    plan.headerOnFirstReceive = false;
    plan.askWithinTotal = false;
    plan.fullOnlyWhenMoreArrives = true;
    FramedReceive::Steps steps;
    steps.beforeReceive = [this](const FramedReceive::Progress&) {
        say(VERBOSE, tagged(TAG_SEND_RECEIVE, "Ready to Receive Data"));
    };
    steps.afterReceive = [this](const FramedReceive::Progress&) {
        say(INFO, tagged(TAG_SEND_RECEIVE, "Received Data Successfully"));
    };
    steps.announced = [this](const FramedReceive::Progress& p) {
        say(DEBUG,
            tagged(TAG_SEND_RECEIVE, "Message Length (Received): " + std::to_string(p.total)));
    };
    steps.counted = [this](const FramedReceive::Progress& p) {
        // Computed in signed long, so a count already past the announced total logs as negative
        // instead of wrapping.
        const long remaining = static_cast<long>(p.total) - static_cast<long>(p.received);
        say(DEBUG, tagged(TAG_SEND_RECEIVE, "atiDaLeggere: " + std::to_string(remaining)));
    };
    // Dereferences socket, so callers must have one. exchange checks this first.
    return FramedReceive::receive(*socket, plan, answerHeader(type), steps);
}

Ssa::Delivery Ssa::sendFailure(int errorCode) {
    // Example: a send that times out gives HostDown, so the host is treated as down. A reset by
    // the peer gives Refused, failing only this record.
    return errorCode == PACC::Socket::TimeOut ? Delivery::HostDown : Delivery::Refused;
}

// Keeps only the 1/0 result. The classification of the failure is lost to callers of this form.
int Ssa::inviaRicevi(char* msg, unsigned len, char* rx, unsigned rxCapacity, unsigned* rxLen,
                     int noReceive, int noSend, int timeoutSec, char* type, int closeAfter) {
    return exchange(msg, len, rx, rxCapacity, rxLen, noReceive, noSend, timeoutSec, type,
                    closeAfter)
        .result;
}

Ssa::Exchanged Ssa::exchange(char* msg, unsigned len, char* rx, unsigned rxCapacity,
                             unsigned* rxLen, int noReceive, int noSend, int timeoutSec, char* type,
                             int closeAfter) {
    using namespace Log::LogGravity;
    // With no socket nothing is sent, and the record counts as never read.
    if (!socket.get()) return {0, Delivery::HostDown};
    if (!noSend) {
        try {
            // A send failure closes the socket and returns before any receive.
            socket->sendMessage(msg, len);
        } catch (const PACC::Socket::Exception& e) {
            logSocketError(ERROR, "Socket ErrCode:", e.getErrorCode(), e.getMessage());
            CloseSocket();
            return {0, sendFailure(e.getErrorCode())};
        }
        // msg need not be terminated, so the logged text is bounded by len.
        say(INFO, tagged(TAG_SEND_RECEIVE, "Message sent:" + std::string(msg, strnlen(msg, len))));
    }
    // An answer read that is no "OK" fails this record alone.
    Delivery failedAs = Delivery::Refused;
    if (!noReceive) {
        const FramedReceive::Result r = receiveAnswer(rx, rxCapacity, timeoutSec, type);
        *rxLen = static_cast<unsigned>(r.progress.received);
        switch (r.end) {
            case FramedReceive::End::SocketError:
                // The host closed or reset the connection after taking the record (a wait runs
                // out before a receive, never in one).
                logSocketError(ERROR, "Socket ErrCode:", r.error->getErrorCode(),
                               r.error->getMessage());
                // Returns 0 without closing the socket. In exchangeRecord a 0 result ends the
                // record as Refused.
                return {0, Delivery::Refused};
            case FramedReceive::End::TimedOut:
                say(ERROR, "Socket Timeout on Receive");
                // Not a byte in time: the host is silent. Some bytes, then silence: this
                // exchange was cut, the record's own failure.
                if (r.progress.received == 0) failedAs = Delivery::Unanswered;
                CloseSocket();
                // The result stays 1 after a time-out, so the caller goes on to decipher whatever
                // arrived.
                break;
            case FramedReceive::End::BufferFull:
                // The host sends more than the caller can hold: keep what fits.
                say(WARN, tagged(TAG_SEND_RECEIVE, "Answer longer than its buffer, kept " +
                                                       std::to_string(rxCapacity) + " bytes"));
                // The connection stays open and the truncated answer is evaluated as received.
                break;
            default:
                break;
        }
        say(INFO, tagged(TAG_SEND_RECEIVE, "Finished Receive Data"));
    }
    // Otherwise the socket stays open, so exchangeRecord can close it itself after a good answer.
    if (closeAfter) CloseSocket();
    return {1, failedAs};
}

int Ssa::CloseSocket() {
    try {
        say(Log::LogGravity::INFO, tagged(TAG_CLOSE, "Closing Socket"));
        // Returns 1 even without a socket. The object is kept after closing and replaced by the
        // next ConnettiHost.
        if (socket.get()) socket->close();
        say(Log::LogGravity::INFO, tagged(TAG_CLOSE, "Socket Closed"));
        return 1;
    } catch (const PACC::Socket::Exception& e) {
        logSocketError(Log::LogGravity::WARN, "Socket ErrCode:", e.getErrorCode(), e.getMessage());
    } catch (...) {
        say(Log::LogGravity::ERROR, "Exception in CloseSocket - Generic");
    }
    return 0;
}

// Each of these interface members throws on any call, so none can serve as a working path.
bool Ssa::fullSendReceive(const std::string&, std::string&) {
    throw std::runtime_error(NOT_DONE);
}
bool Ssa::encryptMessage(const std::string&, std::string&) {
    throw std::runtime_error(NOT_DONE);
}
bool Ssa::decryptMessage(const std::string&, std::string&) {
    throw std::runtime_error(NOT_DONE);
}
bool Ssa::connect() {
    throw std::runtime_error(NOT_DONE);
}
bool Ssa::sendReceive(const std::string&, std::string&) {
    throw std::runtime_error(NOT_DONE);
}
std::string Ssa::getRupp() {
    throw std::runtime_error(NOT_DONE);
}
std::string Ssa::getMerchant() {
    throw std::runtime_error(NOT_DONE);
}

}  // namespace Server
