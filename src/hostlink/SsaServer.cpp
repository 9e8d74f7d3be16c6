// SSA link: construction, the connection to the SSA host and the send-and-receive exchange.
#include "hostlink/SsaServer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "pacc/SocketException.h"

namespace Server {

namespace {

const char* const LIB_VERSION = "1.0.0.0";
const std::string TAG = "[SsaServer]";
const std::string TAG_CONNETTI = " [ConnettiHost] ";
const std::string TAG_INVIA = " [inviaRicevi] ";
const std::string TAG_CLOSE = " [CloseSocket] ";
const char* const NOT_DONE = "NON FATTOOOOOOOOOOOOOOOOOOO";

const int RECEIVE_TIMEOUT_SEC = 20;
const int SEND_TIMEOUT_SEC = 5;
const int ANSWER_LENGTH_OFFSET = 18;  // after the type: ';', identifier, ';'
const int ANSWER_LENGTH_DIGITS = 3;

std::string tagged(const std::string& functionTag, const std::string& text) {
    return TAG + functionTag + text;
}

// The announced answer length: up to 3 decimal digits at offset, within the received bytes;
// reading stops at the first non-digit, no digit gives 0.
int announcedLength(const char* rx, unsigned received, unsigned offset) {
    int value = 0;
    for (unsigned i = offset; i < received && i < offset + ANSWER_LENGTH_DIGITS; ++i) {
        if (rx[i] < '0' || rx[i] > '9') break;
        value = value * 10 + (rx[i] - '0');
    }
    return value;
}

}  // namespace

const char* const SSA_TYPE_CIPHERED = "PEL-!-ZQLV.LIBR";
const char* const SSA_TYPE_RECEIPT = "PEL-!-ZQLV.LIBR2";

Ssa::Ssa(int port, const std::string& ip, const std::string& libVersionDigits,
         std::shared_ptr<Log::ILogger> logger)
    : ip(ip),
      port(port),
      lastNotifyOk(true),
      libVersionDigits(libVersionDigits),
      logger(std::move(logger)) {
    say(Log::LogGravity::DEBUG, std::string("Created SSA from libServer v") + LIB_VERSION);
}

Ssa::~Ssa() {
    logger.reset();
    address.reset();
    socket.reset();
}

void Ssa::say(int level, const std::string& text) {
    if (!logger) return;
    logger->log(static_cast<Log::LogGravity::Value>(level), nullptr, text);
}

void Ssa::logSocketError(int level, const std::string& prefix, int kind, const std::string& text) {
    say(level, prefix + std::to_string(kind) + " ErrDesc:" + text);
}

bool Ssa::ConnettiHost(long timeoutMs, std::string hostIp, int hostPort) {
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
        logSocketError(Log::LogGravity::ERROR, "Socket ErrCode:", e.getErrorCode(), e.getMessage());
    } catch (...) {
        say(Log::LogGravity::ERROR, "Generic Exception in ConnettiHost");
    }
    return false;
}

int Ssa::inviaRicevi(char* msg, unsigned len, char* rx, unsigned rxCapacity, unsigned* rxLen,
                     int noReceive, int noSend, int timeoutSec, char* type, int closeAfter) {
    using namespace Log::LogGravity;
    if (!socket.get()) return 0;
    if (!noSend) {
        try {
            socket->sendMessage(msg, len);
        } catch (const PACC::Socket::Exception& e) {
            logSocketError(ERROR, "Socket ErrCode:", e.getErrorCode(), e.getMessage());
            CloseSocket();
            return 0;
        }
        say(INFO, tagged(TAG_INVIA, "Message sent:" + std::string(msg, strnlen(msg, len))));
    }
    if (!noReceive) {
        const unsigned lengthOffset =
            (type ? static_cast<unsigned>(std::strlen(type)) : 0) + ANSWER_LENGTH_OFFSET;
        unsigned received = 0;
        int announced = 0;
        try {
            for (int reads = 0; reads < SsaLimits::kMaxReads;) {
                if (!socket->RecvDataReady(timeoutSec)) {
                    say(ERROR, "Socket Timeout on Receive");
                    CloseSocket();
                    break;
                }
                if (received >= rxCapacity) {
                    // The host sends more than the caller can hold: keep what fits.
                    say(WARN, tagged(TAG_INVIA, "Answer longer than its buffer, kept " +
                                                    std::to_string(rxCapacity) + " bytes"));
                    break;
                }
                say(VERBOSE, tagged(TAG_INVIA, "Ready to Receive Data"));
                unsigned chunk = std::min<unsigned>(SsaLimits::kReadChunk, rxCapacity - received);
                unsigned got = 0;
                socket->receiveMessage(rx + received, &got, chunk);
                say(INFO, tagged(TAG_INVIA, "Received Data Successfully"));
                if (reads == 0) {
                    announced = announcedLength(rx, got, lengthOffset);
                    say(DEBUG, tagged(TAG_INVIA,
                                      "Message Length (Received): " + std::to_string(announced)));
                }
                received += got;
                ++reads;
                long remaining = static_cast<long>(announced) - static_cast<long>(received);
                say(DEBUG, tagged(TAG_INVIA, "atiDaLeggere: " + std::to_string(remaining)));
                if (remaining <= 0) break;
            }
        } catch (const PACC::Socket::Exception& e) {
            logSocketError(ERROR, "Socket ErrCode:", e.getErrorCode(), e.getMessage());
            *rxLen = received;
            return 0;
        }
        *rxLen = received;
        say(INFO, tagged(TAG_INVIA, "Finished Receive Data"));
    }
    if (closeAfter) CloseSocket();
    return 1;
}

int Ssa::CloseSocket() {
    try {
        say(Log::LogGravity::INFO, tagged(TAG_CLOSE, "Closing Socket"));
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
