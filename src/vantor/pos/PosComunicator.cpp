// vantor's PIN pad channel: opening the serial line or the TCP connection, writing frames,
// closing; the waits are in PosComunicatorWait.cpp.
#include "vantor/pos/PosComunicator.h"

#include <exception>

#include "config/IniDidazizo.h"
#include "log/HostLogger.h"
#include "pacc/SocketException.h"
#include "serial/SerialName.h"
#include "vantor/pos/PosOperation.h"

namespace Pos {

namespace {

constexpr char TAG_UNIT[] = "[Comunicator]";
constexpr char USB_NAME[] = "USB";
constexpr char ACM_NAME[] = "ACM";

// The link kind is asked of the payment INI on each call rather than kept in the object, so
// PutDati and Close follow the current INI setting.
int linkKind() {
    return Ini::Didazizo::getTipoScambioImporto();
}

void logSocketError(const PACC::Socket::Exception& e) {
    Log::Host::logError("Socket ErrCode:%d ErrDesc:%s", static_cast<int>(e.getErrorCode()),
                        e.what());
}

}  // namespace

// Only configuration is read here. SERIALE becomes a port value through SerialName::portValueOf.
// IP_POS and PORT_POS are kept so that ConnectAndGetLastResponse can reconnect without the
// caller's arguments.
Comunicator::Comunicator()
    : portNumber(
          SerialName::portValueOf(Ini::Didazizo::getIniValue<std::string>("SERIALE").c_str())),
      host(Ini::Didazizo::getIniValue<std::string>("IP_POS")),
      hostPort(Ini::Didazizo::getIniValue<int>("PORT_POS")) {}

Comunicator::~Comunicator() = default;

// The device text chooses the serial family. A name containing USB opens the USB kind, one
// containing ACM the ACM kind, and any other name the plain port. USB is tested first, so a name
// holding both is opened as USB. The descriptor stays in serialFd, which the serial wait polls for
// waiting bytes.
int Comunicator::Open_new(const std::string& device, const std::string& number, int* /*unused*/) {
    if (device.find(USB_NAME) != std::string::npos) {
        serialFd = serial.OpenAdrPort_v2(number, Serial::USB);
    } else if (device.find(ACM_NAME) != std::string::npos) {
        serialFd = serial.OpenAdrPort_v2(number, Serial::ACM);
    } else {
        serialFd = serial.OpenAdrPort(number);
    }
    return serialFd;
}

int Comunicator::Open(const std::string& number, int* /*unused*/) {
    // Always the plain port, whatever device SERIALE names; the last-outcome retry reopens the
    // line this way.
    serialFd = serial.OpenAdrPort(number);
    return serialFd;
}

bool Comunicator::ConnettiPOS(const std::string& ip, int port) {
    Log::Host::logDebug("%s %s Constructing new TCP POS Socket. ip: %s:%d", TAG_UNIT,
                        "[ConnettiPOS]", ip.c_str(), port);
    try {
        // Any socket and address held from an earlier call are replaced, so each call starts a
        // fresh connection.
        socket.reset(new PACC::Socket::TCP());
        address.reset(new PACC::Socket::Address(static_cast<unsigned>(port), ip));
        socket->connect_withTimeout(*address, POS_CONNECT_TMO);
        socket->setSockOpt(PACC::Socket::ReceiveTimeOut, POS_RCV_TMO);
        socket->setSockOpt(PACC::Socket::SendTimeOut, POS_SND_TMO);
        // A one-byte receive buffer matches RiceviPOS, which asks for one byte per receive.
        socket->setSockOpt(PACC::Socket::ReceiveBufferSize, RCV_ONE_BYTE);
        Log::Host::logVerbose("%s %s Connecting with timeout value (ms): %d", TAG_UNIT,
                              "[ConnettiPOS]", POS_CONNECT_TMO);
        Log::Host::logVerbose("%s %s Receive timeout value (sec): %d", TAG_UNIT, "[ConnettiPOS]",
                              POS_RCV_TMO);
        Log::Host::logVerbose("%s %s Send timeout value (sec): %d", TAG_UNIT, "[ConnettiPOS]",
                              POS_SND_TMO);
        Log::Host::logInfo("%s %s Successfully Connected with POS", TAG_UNIT, "[ConnettiPOS]");
        return true;
    } catch (const PACC::Socket::Exception& e) {
        logSocketError(e);
    } catch (...) {
        Log::Host::logError("Generic Exception in ConnettiPOS");
    }
    return false;
}

bool Comunicator::SendMessagePosEthernet(const char* bytes, int length) {
    // Refuses when ConnettiPOS never made a socket, when the buffer is null or when the length is
    // negative. A zero length is passed on to sendMessage.
    if (socket.get() == nullptr || bytes == nullptr || length < 0) return false;
    try {
        socket->sendMessage(bytes, static_cast<unsigned>(length));
        Log::Host::logInfo("%s %s Message has been sent successfully", TAG_UNIT,
                           "[SendMessagePosEthernet]");
        return true;
    } catch (const PACC::Socket::Exception& e) {
        logSocketError(e);
    } catch (const std::exception& e) {
        // Exceptions that are not socket exceptions are logged under the OtherError code.
        Log::Host::logError("Socket ErrCode:%d ErrDesc:%s", PACC::Socket::OtherError, e.what());
    }
    return false;
}

bool Comunicator::PutDati(const char* bytes, int length) {
    // Ethernet sends through the socket. RS232 succeeds only when every byte is written: for a
    // length of 10 where WriteAdrPort returns 7, the result is false. Any other link kind returns
    // false without writing. The manager's send retries are counted on this false.
    const int kind = linkKind();
    if (kind == LINK_ETHERNET) return SendMessagePosEthernet(bytes, length);
    if (kind != LINK_RS232 || bytes == nullptr || length < 0) return false;
    Log::Host::logInfo("%s %s Writing bytes on RS232 %s , bytes are %d", TAG_UNIT, "[PutDati]",
                       std::string(bytes, static_cast<std::size_t>(length)).c_str(), length);
    const int written = serial.WriteAdrPort(bytes, length);
    Log::Host::logInfo("%s %s Result of write is %d", TAG_UNIT, "[PutDati]", written);
    return written == length;
}

int Comunicator::GetBuffer(char* buffer, int length, int* /*unused*/) {
    // Returns ReadAdrPort's count as is; the serial wait calls it for one byte at a time.
    return serial.ReadAdrPort(buffer, length);
}

// Without a socket only the logs run and the result is true. A close failure is logged at info
// level and gives false, which Close does not pass on.
bool Comunicator::CloseSocketPOS() {
    try {
        Log::Host::logInfo("%s %s Closing Socket with POS", TAG_UNIT, "[CloseSocketPOS]");
        if (socket.get() != nullptr) socket->close();
        Log::Host::logInfo("%s %s Socket Closed with POS", TAG_UNIT, "[CloseSocketPOS]");
        return true;
    } catch (const PACC::Socket::Exception& e) {
        Log::Host::logInfo("%s %s Socket ErrCode:%d ErrDesc:%s", TAG_UNIT, "[CloseSocketPOS]",
                           static_cast<int>(e.getErrorCode()), e.what());
    } catch (...) {
        Log::Host::logInfo("%s %s Exception in CloseSocketPOS - Generic", TAG_UNIT,
                           "[CloseSocketPOS]");
    }
    return false;
}

// Returns true whatever the close did, because neither close result is looked at.
bool Comunicator::Close() {
    if (linkKind() == LINK_ETHERNET) {
        CloseSocketPOS();
    } else {
        serial.CloseAdrPort();
    }
    return true;
}

}  // namespace Pos
