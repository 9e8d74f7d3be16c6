// vantor's byte channel to the PIN pad: the serial line or the TCP connection that the payment
// INI selects, frame writes, waits for a byte count that the answer's receipt length may
// lengthen, and the last-outcome retry of a VERIFONE_VX terminal after a lost payment answer.
#pragma once

#include <cstddef>
#include <string>

#include "base/SmartPtr.h"
#include "pacc/SocketAddress.h"
#include "pacc/SocketTCP.h"
#include "serial/adrport.h"

namespace Pos {

class IComunicator {
  public:
    virtual ~IComunicator() = default;

    // Opens the serial device the SERIALE value names with the port number text; the
    // descriptor, negative on failure.
    virtual int Open_new(const std::string& device, const std::string& number, int* unused) = 0;
    // Opens <dev dir>/ttyS<number> at 9600 baud; the descriptor, negative on failure.
    virtual int Open(const std::string& number, int* unused) = 0;
    // A new TCP connection to the terminal; true when connected.
    virtual bool ConnettiPOS(const std::string& host, int port) = 0;
    // The serial port value of SERIALE (COM1, USB1 and ACM1 give 0; -1 without a number).
    virtual int getSerialPortNumber() = 0;
    virtual Serial* getSerial() = 0;
    // Waits for expected bytes (lengthened by the answer's receipt length, see PosWaitRule.h)
    // within timeoutSec seconds into buffer (capacity bytes: at most capacity - 1 are stored,
    // then a terminator); received gets the bytes stored. True, or the outcome of the
    // last-outcome retry.
    virtual bool AttendiDati(int kind, int& expected, int timeoutSec, char* buffer,
                             std::size_t capacity, int& received) = 0;
    // Writes length bytes to the link; true when every byte went out.
    virtual bool PutDati(const char* bytes, int length) = 0;
    // Closes the link of the configured kind; true.
    virtual bool Close() = 0;
};

class Comunicator : public IComunicator {
  public:
    // Reads SERIALE, IP_POS and PORT_POS of the payment INI (std::runtime_error while it has
    // not been read); opens nothing.
    Comunicator();
    ~Comunicator() override;
    Comunicator(const Comunicator&) = delete;
    Comunicator& operator=(const Comunicator&) = delete;

    int Open_new(const std::string& device, const std::string& number, int* unused) override;
    int Open(const std::string& number, int* unused) override;
    bool ConnettiPOS(const std::string& host, int port) override;
    int getSerialPortNumber() override { return portNumber; }
    Serial* getSerial() override { return &serial; }
    bool AttendiDati(int kind, int& expected, int timeoutSec, char* buffer, std::size_t capacity,
                     int& received) override;
    bool PutDati(const char* bytes, int length) override;
    bool Close() override;

    // The two waits; result gets 1, or TIME_OUT_ALARM (serial), TIME_OUT_LAST_ESITO or
    // SOCKET_ERROR_RCV (Ethernet). Both always return true.
    bool AttendiDatiInternal(int kind, int& expected, int timeoutSec, char* buffer,
                             std::size_t capacity, int& received, int& result);
    bool AttendiDatiEthernet(int kind, int& expected, int timeoutSec, char* buffer,
                             std::size_t capacity, int& received, int& result);
    // Reopens the link, sends the last-outcome request with an acknowledged send and waits
    // WAIT_LAST_ESITO_TMO seconds for the answer into buffer as a payment answer. False when
    // the link cannot be reopened or the request is not acknowledged.
    bool ConnectAndGetLastResponse(int& expected, int unused, char* buffer, std::size_t capacity,
                                   int& received);
    // Sends the frame up to 3 times until the terminal acknowledges it within timeoutSec; true
    // on the ACK.
    bool inviaRiceviRS232_Gemalto_Telium(int kind, const char* frame, int length, char* ack,
                                         std::size_t ackCapacity, int timeoutSec);

  private:
    // One receive of at most one byte: 1 with *got 0 or 1, SOCKET_ERROR_RCV when the link failed,
    // 0 after any other socket error (a receive time-out among them).
    int RiceviPOS(char* byte, int* got, int timeoutSec);
    bool SendMessagePosEthernet(const char* bytes, int length);
    bool CloseSocketPOS();
    int GetBuffer(char* buffer, int length, int* unused);
    // Whether a failed payment wait is followed by the last-outcome retry.
    bool retryWanted(int kind, int expected, int result) const;
    bool sendAttempt(int kind, const char* frame, int length);

    int portNumber;
    int serialFd = 0;
    Serial serial;
    my_unique_ptr<PACC::Socket::TCP> socket;
    my_unique_ptr<PACC::Socket::Address> address;
    std::string host;
    int hostPort;
};

}  // namespace Pos
