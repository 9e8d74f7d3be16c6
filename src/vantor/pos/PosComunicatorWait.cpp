// The waits of vantor's PIN pad channel: one answer read byte by byte from the serial line or
// the TCP connection until its (lengthened) byte count, the caller's buffer or the time-out ends
// it; the acknowledged send; and the last-outcome retry after a lost payment answer.
#include <sys/ioctl.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "config/IniDidazizo.h"
#include "log/HostLogger.h"
#include "pacc/SocketException.h"
#include "serial/SerialName.h"
#include "terminal/TerminalFrame.h"
#include "vantor/pos/PosComunicator.h"
#include "vantor/pos/PosMessageManager.h"
#include "vantor/pos/PosOperation.h"
#include "vantor/pos/PosWaitRule.h"

namespace Pos {

namespace {

constexpr char TAG_UNIT[] = "[Comunicator]";
// Pause at the start of every serial polling pass, before bytes are counted.
constexpr int SERIAL_POLL_MS = 5;
constexpr int SOCKET_IDLE_MS = 25;      // between receives while nothing came yet
constexpr int MIN_RECEIVE_SECONDS = 1;  // a receive time-out of 0 would wait for ever
// The byte count of an ACK or NAK wait. retryWanted needs more than this, which keeps
// acknowledgement waits from starting the last-outcome retry.
constexpr int ACK_LENGTH = 3;
constexpr int SEND_ATTEMPTS = 3;
constexpr int LAST_OUTCOME_ACK_SECONDS = 3;
constexpr std::size_t LAST_OUTCOME_SIZE = 512;
constexpr std::size_t ACK_BUFFER_SIZE = 16;
constexpr int ENABLED = 1;

// Whole seconds of the steady clock, so time-outs compare truncated counts. A wait begun at 10.9 s
// with a 2-second limit ends once the clock reads 12.0 s, after only 1.1 s.
long long wholeSeconds() {
    using std::chrono::duration_cast;
    using std::chrono::seconds;
    using std::chrono::steady_clock;
    return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int bytesWaiting(int descriptor) {
    int waiting = 0;
    // A negative descriptor or a failing ioctl counts as nothing waiting, so the serial loop only
    // sleeps until its time-out.
    if (descriptor < 0 || ioctl(descriptor, FIONREAD, &waiting) != 0) return 0;
    return waiting;
}

// Clears the buffer as far as its text reaches (never past capacity).
void clearText(char* buffer, std::size_t capacity) {
    // strnlen is bounded by capacity, so a buffer with no terminator is cleared only up to
    // capacity. Bytes after the first zero are left as they are.
    if (buffer != nullptr && capacity > 0) std::memset(buffer, 0, strnlen(buffer, capacity));
}

// One wait in progress over the caller's buffer.
struct Wait {
    int kind;
    int terminalType;
    char* buffer;
    // WaitRule::next can raise the expected count held here, and report hands the raised count
    // back to the caller.
    WaitRule::State rule;
    long long start;
    int timeoutSec;
    // Bytes stored so far. It is also the index where the terminator goes.
    std::size_t count = 0;
    bool done = false;

    // With >=, a timeoutSec of 0 ends the wait at the first check.
    bool overTime() const { return wholeSeconds() - start >= timeoutSec; }
    // Hands the bytes stored and the (lengthened) expected count to the caller.
    bool report(int& received, int& expected) const {
        received = static_cast<int>(count);
        expected = static_cast<int>(rule.expected);
        return true;
    }

    // Stores one byte; true when the wait is over.
    bool store(char byte) {
        // Each byte is followed by a terminator so the buffer reads as text for the rule and the
        // logs. Staying inside capacity depends on WaitRule::next ending the wait in time, using
        // the capacity that begin was given.
        buffer[count++] = byte;
        buffer[count] = '\0';
        // The rule sees the whole buffer on every byte, so it can lengthen the count once the
        // answer carries the length it needs.
        const auto verdict = WaitRule::next(
            terminalType, kind, reinterpret_cast<const unsigned char*>(buffer), count, rule);
        if (verdict == WaitRule::Verdict::More) return false;
        Log::Host::logInfo("%s %s Terminato di ricevere i bytes attesi: %zu bytes ricevuti su %zu",
                           TAG_UNIT, "[AttendiDati]", count, rule.expected);
        return true;
    }
};

// Logs the wait, clears the buffer and notes the start.
Wait startWait(const char* tag, int kind, int expected, int timeoutSec, char* buffer,
               std::size_t capacity) {
    Log::Host::logInfo("%s %s attendo %d byte per max %d secondi", TAG_UNIT, tag, expected,
                       timeoutSec);
    // The earlier text is cleared so leftover bytes of a previous answer do not trail the new one.
    clearText(buffer, capacity);
    return Wait{kind,           Ini::Didazizo::getTipoPos(),
                buffer,         WaitRule::begin(expected, capacity),
                wholeSeconds(), timeoutSec};
}

bool noRoom(const char* buffer, std::size_t capacity) {
    // Waits that find no room return true at once with received 0. They leave result at its caller
    // value, so no retry follows.
    return buffer == nullptr || capacity == 0;
}

}  // namespace

bool Comunicator::AttendiDati(int kind, int& expected, int timeoutSec, char* buffer,
                              std::size_t capacity, int& received) {
    const int link = Ini::Didazizo::getTipoScambioImporto();
    // The caller's count is kept because the wait overwrites expected with the lengthened count,
    // and retryWanted must judge the original. A 3-byte acknowledgement wait that times out is
    // never retried, even on a VERIFONE_VX terminal.
    const int asked = expected;
    int result = 1;
    if (link == LINK_ETHERNET) {
        AttendiDatiEthernet(kind, expected, timeoutSec, buffer, capacity, received, result);
    } else {
        AttendiDatiInternal(kind, expected, timeoutSec, buffer, capacity, received, result);
    }
    if (!retryWanted(kind, asked, result)) return true;
    Log::Host::logInfo("%s %s Retrying to get Esito of last transaction", TAG_UNIT,
                       "[AttendiDati]");
    // The link is closed before the retry so that the reconnect starts clean. The retry's return
    // value becomes this call's result, and its answer lands in the same buffer.
    Close();
    return ConnectAndGetLastResponse(expected, 0, buffer, capacity, received);
}

// Every condition must hold. These are the link's failure code (socket error or time-out on
// Ethernet, the alarm on RS232), a payment, more than 3 bytes expected, ENABLE_RETRY_ESITO equal
// to 1 and a VERIFONE_VX terminal. Other link kinds never retry.
bool Comunicator::retryWanted(int kind, int expected, int result) const {
    const int link = Ini::Didazizo::getTipoScambioImporto();
    bool failed = false;
    if (link == LINK_ETHERNET) failed = result == SOCKET_ERROR_RCV || result == TIME_OUT_LAST_ESITO;
    if (link == LINK_RS232) failed = result == TIME_OUT_ALARM;
    return failed && kind == TipoOperazione::PAGAMENTO && expected > ACK_LENGTH &&
           Ini::Didazizo::getIniValue<int>("ENABLE_RETRY_ESITO") == ENABLED &&
           Ini::Didazizo::getTipoPos() == TERMINAL_VERIFONE_VX;
}

bool Comunicator::AttendiDatiInternal(int kind, int& expected, int timeoutSec, char* buffer,
                                      std::size_t capacity, int& received, int& result) {
    received = 0;
    if (noRoom(buffer, capacity)) return true;
    Wait wait = startWait("[AttendiDatiInternal]", kind, expected, timeoutSec, buffer, capacity);
    Log::Host::logInfo("%s %s Value of fd=%d", TAG_UNIT, "[AttendiDatiInternal]", serialFd);
    while (!wait.done) {
        sleepMs(SERIAL_POLL_MS);
        // Each pass reads at most as many bytes as FIONREAD reported, one read per byte. A failed
        // read leaves the rest for the next pass.
        for (int waiting = bytesWaiting(serialFd); waiting > 0 && !wait.done; --waiting) {
            char byte[2] = {0, 0};
            if (GetBuffer(byte, 1, nullptr) != 1) break;
            wait.done = wait.store(byte[0]);
        }
        // The time-out is checked only after the drain, so bytes already waiting are stored before
        // the alarm. received still reports the bytes stored.
        if (!wait.done && wait.overTime()) {
            wait.done = true;
            result = TIME_OUT_ALARM;
            Log::Host::logInfo("%s %s Terminato Attesa dati per timeout", TAG_UNIT,
                               "[AttendiDatiInternal]");
        }
    }
    return wait.report(received, expected);
}

int Comunicator::RiceviPOS(char* byte, int* got, int timeoutSec) {
    *got = 0;
    try {
        if (socket.get() == nullptr)
            throw PACC::Socket::Exception(PACC::Socket::BadDescriptor,
                                          "no connection with the POS");
        // The receive limit is set before every receive because callers pass different limits. It
        // is raised to at least one second.
        const int seconds = timeoutSec < MIN_RECEIVE_SECONDS ? MIN_RECEIVE_SECONDS : timeoutSec;
        socket->setSockOpt(PACC::Socket::ReceiveTimeOut, seconds);
        unsigned count = 0;
        socket->receiveMessagePOS(byte, &count, RCV_ONE_BYTE);
        *got = static_cast<int>(count);
        return 1;
    } catch (const PACC::Socket::Exception& e) {
        Log::Host::logError("Socket ErrCode:%d ErrDesc:%s", static_cast<int>(e.getErrorCode()),
                            e.what());
        const PACC::Socket::Error kind = e.getErrorCode();
        // A closed connection or a bad descriptor ends the Ethernet wait. Other socket errors,
        // such as a receive time-out, return 0 so the wait carries on until its own time-out.
        if (kind == PACC::Socket::ConnectionClosed || kind == PACC::Socket::BadDescriptor)
            return SOCKET_ERROR_RCV;
        return 0;
    } catch (...) {
        Log::Host::logError("****Errore Receive Socket****");
        return SOCKET_ERROR_RCV;
    }
}

bool Comunicator::AttendiDatiEthernet(int kind, int& expected, int timeoutSec, char* buffer,
                                      std::size_t capacity, int& received, int& result) {
    received = 0;
    if (noRoom(buffer, capacity)) return true;
    Wait wait = startWait("[AttendiDatiEthernet]", kind, expected, timeoutSec, buffer, capacity);
    while (!wait.done) {
        char byte[2] = {0, 0};
        int got = 0;
        // result takes each receive's code, so a wait that finishes normally leaves 1 or 0 in it.
        result = RiceviPOS(byte, &got, timeoutSec);
        if (result == SOCKET_ERROR_RCV) {
            Log::Host::logError("Socket Error so breaking while LOOP");
            wait.done = true;
        } else if (got == 1) {
            wait.done = wait.store(byte[0]);
        } else if (wait.count == 0) {
            // The wait sleeps only while nothing has come yet. Once bytes have started, an empty
            // receive is followed at once by another. Each receive may itself block up to
            // timeoutSec, so the time-out can be seen late.
            sleepMs(SOCKET_IDLE_MS);
        }
        // A socket error already set done, so the time-out code never replaces SOCKET_ERROR_RCV.
        if (!wait.done && wait.overTime()) {
            wait.done = true;
            result = TIME_OUT_LAST_ESITO;
            Log::Host::logWarn("Terminato Attesa dati per timeout");
        }
    }
    return wait.report(received, expected);
}

bool Comunicator::sendAttempt(int kind, const char* frame, int length) {
    (void)kind;
    // Ethernet sends directly. Otherwise PutDati reads the link kind again and writes to the
    // serial line.
    if (Ini::Didazizo::getTipoScambioImporto() == LINK_ETHERNET)
        return SendMessagePosEthernet(frame, length);
    return PutDati(frame, length);
}

bool Comunicator::inviaRiceviRS232_Gemalto_Telium(int kind, const char* frame, int length,
                                                  char* ack, std::size_t ackCapacity,
                                                  int timeoutSec) {
    // Each attempt sends, clears the acknowledgement buffer and waits for 3 bytes. ACK ends with
    // true. NAK, 3 wrong bytes or a short read lead to the next attempt. A std::exception thrown
    // by the send ends at once with false.
    for (int attempt = 1; attempt <= SEND_ATTEMPTS; ++attempt) {
        Log::Host::logInfo("%s %s Tentativo numero: %d", TAG_UNIT, "[inviaRicevi]", attempt);
        try {
            sendAttempt(kind, frame, length);
        } catch (const std::exception&) {
            Log::Host::logError("Errore nell'invio dei dati RS232");
            return false;
        }
        Log::Host::logInfo("%s %s Completato l'invio dei dati sulla seriale", TAG_UNIT,
                           "[inviaRicevi]");
        clearText(ack, ackCapacity);
        int expected = ACK_LENGTH;
        int received = 0;
        // expected is 3 here, so this AttendiDati never starts the last-outcome retry and cannot
        // re-enter ConnectAndGetLastResponse.
        AttendiDati(kind, expected, timeoutSec, ack, ackCapacity, received);
        const auto* bytes = reinterpret_cast<const unsigned char*>(ack);
        const auto count = static_cast<std::size_t>(received);
        if (TerminalFrame::isControl(bytes, count, TerminalFrame::ACK)) {
            Log::Host::logInfo("%s %s Ricevuto ACK: %s", TAG_UNIT, "[inviaRicevi]", ack);
            return true;
        }
        if (TerminalFrame::isControl(bytes, count, TerminalFrame::NAK)) {
            Log::Host::logWarn("Ricevuto NAK: %s", ack);
        } else if (received == ACK_LENGTH) {
            Log::Host::logWarn("Ricevuto dati non corretti %s", ack);
        } else {
            Log::Host::logWarn("Mancata ricezione ACK");
        }
    }
    return false;
}

bool Comunicator::ConnectAndGetLastResponse(int& expected, int /*unused*/, char* buffer,
                                            std::size_t capacity, int& received) {
    const int link = Ini::Didazizo::getTipoScambioImporto();
    if (link == LINK_ETHERNET) {
        if (!ConnettiPOS(host, hostPort)) {
            Log::Host::logError("Errore Apertura PORT con POS %s:%d", host.c_str(), hostPort);
            return false;
        }
    } else if (link == LINK_RS232) {
        // The retry reopens the line as ttyS, whatever device the transaction opened.
        if (portNumber <= SerialName::MAX_PORT_VALUE) Open(std::to_string(portNumber), nullptr);
    } else {
        return false;
    }
    clearText(buffer, capacity);
    char request[LAST_OUTCOME_SIZE] = {0};
    // The request is built into the 512-byte buffer, and the returned length is what gets sent.
    const int length = PosMessageManager::BuildMessagePosGetLastEsito(request, sizeof request);
    char ack[ACK_BUFFER_SIZE] = {0};
    if (!inviaRiceviRS232_Gemalto_Telium(TipoOperazione::GET_LAST_ESITO, request, length, ack,
                                         sizeof ack, LAST_OUTCOME_ACK_SECONDS)) {
        Log::Host::logError("Non è stato possibile inviare su RS232 il messaggio: %s", request);
        return false;
    }
    // result is not looked at, and both waits return true. Once the request is acknowledged, the
    // call returns true even if the answer times out; received tells how much came.
    int result = 1;
    // The answer is the payment answer again: it is read under the payment's length rule.
    if (link == LINK_ETHERNET)
        return AttendiDatiEthernet(TipoOperazione::PAGAMENTO, expected, WAIT_LAST_ESITO_TMO, buffer,
                                   capacity, received, result);
    return AttendiDatiInternal(TipoOperazione::PAGAMENTO, expected, WAIT_LAST_ESITO_TMO, buffer,
                               capacity, received, result);
}

}  // namespace Pos
