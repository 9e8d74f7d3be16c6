// The terminal driver's byte channels: the serial line (device chosen by SERIALE) and the TCP
// connection to an Ethernet terminal; writing a frame and closing the link on either.
#include <cstring>
#include <exception>
#include <string>

#include "kelsid/driver/Port232.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "pacc/SocketAddress.h"
#include "pacc/SocketException.h"
#include "pacc/SocketTCP.h"
#include "serial/SerialName.h"
#include "serial/adrport.h"

namespace {

constexpr const char* TAG_UNIT = Port232::LOG_UNIT;
constexpr char TAG_PUT_DATI[] = "[PutDati]";
constexpr char TAG_CLOSE_SOCKET[] = "[CloseSocketPOS]";

constexpr char USB_NAME[] = "USB";
constexpr char ACM_NAME[] = "ACM";
constexpr std::size_t NAME_LETTERS = 3;

constexpr int POS_SEND_SECONDS = 5;
constexpr int POS_RECEIVE_BUFFER = 1;
constexpr int MIN_RECEIVE_SECONDS = 1;  // a receive time-out of 0 would wait for ever

// A null name never matches. Only the first three characters are compared, so "USB0" or "ACM1"
// match as well.
bool namedAs(const char* name, const char* letters) {
    return name != nullptr && std::strncmp(name, letters, NAME_LETTERS) == 0;
}

// The bytes of a frame as log text.
std::string bytesText(const char* data, int length) {
    return data != nullptr && length > 0 ? std::string(data, static_cast<std::size_t>(length))
                                         : std::string();
}

}  // namespace

// openFailed is cleared first, so a failure from an earlier open does not linger. The name prefix
// picks the USB or ACM variant of OpenAdrPort_v2, and any other name uses plain OpenAdrPort. A
// negative handle sets openFailed and is returned as it is.
int Port232::Open_new(const char* name, const char* number, int* /*unused*/) {
    openFailed = 0;
    if (namedAs(name, USB_NAME)) {
        serialHandle = serial->OpenAdrPort_v2(number, Serial::USB);
    } else if (namedAs(name, ACM_NAME)) {
        serialHandle = serial->OpenAdrPort_v2(number, Serial::ACM);
    } else {
        serialHandle = serial->OpenAdrPort(number);
    }
    if (serialHandle < 0) openFailed = 1;
    return serialHandle;
}

int Port232::Open(const char* number, int* /*unused*/) {
    openFailed = 0;
    serialHandle = serial->OpenAdrPort(number);
    if (serialHandle < 0) openFailed = 1;
    return serialHandle;
}

int Port232::openConfiguredSerial() {
    // When SerialPortValue names no device to open, this reports success without opening anything.
    if (!SerialName::opensDevice(SerialPortValue)) return 1;
    const std::string number = std::to_string(SerialPortValue);
    if (Open_new(SERIAL_PORT, number.c_str(), nullptr) >= 0) return 1;
    // The log shows SerialPortValue + 1: a value of 0 appears as COM 1.
    Log::Pinpad::logError("*** ATTENZIONE *** Errore Apertura COM %d", SerialPortValue + 1);
    return 0;
}

// serialLoop counts a byte as read only when this returns 1.
int Port232::GetBuffer(char* buffer, int length, int* /*unused*/) {
    return serial->ReadAdrPort(buffer, length);
}

// Throwing BadDescriptor when no POS socket exists lets each caller's catch turn it into its own
// failure. RiceviPOS maps it to STATUS_CONNECTION_LOST.
PACC::Socket::TCP& Port232::pos() {
    if (!posSocket)
        throw PACC::Socket::Exception(PACC::Socket::BadDescriptor, "no connection with the POS");
    return *posSocket;
}

int Port232::ConnettiPOS(const char* ip, int port, int connectMs, int receiveSeconds,
                         int /*unused*/) {
    // The connection of the operation before is closed and released first.
    posSocket.reset();
    posAddress.reset();
    try {
        posSocket.reset(new PACC::Socket::TCP());
        posAddress.reset(
            new PACC::Socket::Address(static_cast<unsigned>(port), ip != nullptr ? ip : ""));
        posSocket->connect_withTimeout(*posAddress, connectMs);
        // The connect opens a fresh descriptor: the options go on the connected one.
        posSocket->setSockOpt(PACC::Socket::ReceiveTimeOut, receiveSeconds);
        posSocket->setSockOpt(PACC::Socket::SendTimeOut, POS_SEND_SECONDS);
        // A receive buffer of one byte matches the byte-at-a-time reads of socketLoop.
        posSocket->setSockOpt(PACC::Socket::ReceiveBufferSize, POS_RECEIVE_BUFFER);
        return 1;
    } catch (const PACC::Socket::Exception& e) {
        logSocketError(e);
    } catch (...) {
        Log::Pinpad::logError("Generic Exception in ConnettiPOS");
    }
    // After a failed connect the socket is released, so a later pos() throws BadDescriptor.
    // posAddress is kept.
    posSocket.reset();
    return 0;
}

int Port232::openConfiguredPos(int port) {
    if (ConnettiPOS(IP_POS, port, POS_CONNECT_MS, POS_RECEIVE_SECONDS, POS_UNUSED_ARGUMENT) == 1)
        return 1;
    Log::Pinpad::logError("*** ATTENZIONE *** Errore Apertura PORT con POS %s:%d", IP_POS, port);
    return 0;
}

// Returns 1 also when there is no socket. The socket object is only closed here, not released.
int Port232::CloseSocketPOS() {
    try {
        if (posSocket) posSocket->close();
        Log::Pinpad::logInfo("%s %s Socket Closed with POS", TAG_UNIT, TAG_CLOSE_SOCKET);
        return 1;
    } catch (const PACC::Socket::Exception& e) {
        logSocketError(e);
    } catch (...) {
        Log::Pinpad::logError("Exception in CloseSocketPOS - Generic");
    }
    return 0;
}

int Port232::SendMessagePosEthernet(const char* data, int length) {
    // A negative length is refused. A length of 0 still reaches sendMessage.
    if (data == nullptr || length < 0) return 0;
    try {
        pos().sendMessage(data, static_cast<unsigned>(length));
        return 1;
    } catch (const PACC::Socket::Exception& e) {
        logSocketError(e);
    } catch (const std::exception& e) {
        // Non-socket standard exceptions are logged under the OtherError code.
        Log::Pinpad::logError("Socket ErrCode:%d ErrDesc:%s", PACC::Socket::OtherError, e.what());
    }
    return 0;
}

// When keepTimeout is 0, the receive time-out is set again on every call, raised to at least one
// second (a timeoutSeconds of 0 becomes 1). Returns 1 after any receive that throws nothing, even
// when count comes back 0.
int Port232::RiceviPOS(char* buffer, int* received, int timeoutSeconds, int keepTimeout) {
    try {
        PACC::Socket::TCP& socket = pos();
        if (keepTimeout == 0) {
            const int seconds =
                timeoutSeconds < MIN_RECEIVE_SECONDS ? MIN_RECEIVE_SECONDS : timeoutSeconds;
            socket.setSockOpt(PACC::Socket::ReceiveTimeOut, seconds);
        }
        unsigned count = 0;
        socket.receiveMessagePOS(buffer, &count, 1);
        if (received != nullptr) *received = static_cast<int>(count);
        return 1;
    } catch (const PACC::Socket::Exception& e) {
        logSocketError(e);
        const PACC::Socket::Error kind = e.getErrorCode();
        // Only a closed connection or a missing socket counts as lost. socketLoop ends at once on
        // that value, but after a 0 it keeps receiving until its time-out.
        if (kind == PACC::Socket::ConnectionClosed || kind == PACC::Socket::BadDescriptor)
            return STATUS_CONNECTION_LOST;
        return 0;
    } catch (...) {
        // An exception of unknown kind is treated as a lost connection, so the socket receive loop
        // stops.
        Log::Pinpad::logError("****Errore Receive Socket****");
        return STATUS_CONNECTION_LOST;
    }
}

int Port232::PutDati(const char* data, int length) {
    // Over RS232 the write succeeds only when every byte was written, e.g. 7 of 8 bytes gives 0.
    // Any exchange type other than RS232 or Ethernet returns 0 without sending.
    if (TIPO_SCAMBIO_IMPORTO == KelsidIni::SCAMBIO_RS232) {
        Log::Pinpad::logInfo("%s %s Writing bytes on RS232 %s , bytes are %d", TAG_UNIT,
                             TAG_PUT_DATI, bytesText(data, length).c_str(), length);
        const int written = serial->WriteAdrPort(data, length);
        Log::Pinpad::logInfo("%s %s Result of write is %d", TAG_UNIT, TAG_PUT_DATI, written);
        return written == length ? 1 : 0;
    }
    if (TIPO_SCAMBIO_IMPORTO == KelsidIni::SCAMBIO_ETHERNET)
        return SendMessagePosEthernet(data, length);
    return 0;
}

int Port232::PutDati_v2(const char* data, int length, int descriptor) {
    // The descriptor is checked only over RS232. Over Ethernet it is ignored.
    if (TIPO_SCAMBIO_IMPORTO == KelsidIni::SCAMBIO_RS232 && descriptor != serial->getFd()) {
        // Only the port the driver opened is written; a foreign descriptor is never adopted.
        Log::Pinpad::logError("PutDati_v2: descrittore %d diverso dalla seriale aperta (%d)",
                              descriptor, serial->getFd());
        return 0;
    }
    return PutDati(data, length);
}

// Any exchange type other than Ethernet closes the serial port and marks the handle -1. The result
// is always 1.
int Port232::Close() {
    if (TIPO_SCAMBIO_IMPORTO == KelsidIni::SCAMBIO_ETHERNET) {
        CloseSocketPOS();
    } else {
        serial->CloseAdrPort();
        serialHandle = -1;
    }
    return 1;
}
