// Serial port to a payment terminal: raw 8N1 lines, non-blocking reads and writes.
#pragma once

#include <string>

class Serial {
  public:
    // Device family of OpenAdrPort_v2 (ttyUSB<n>, ttyS<n>, ttyACM<n>).
    enum ComType { USB = 0, TTYS = 1, ACM = 2 };

    // Longest device path, terminator excluded; a longer one fails the open.
    static const int MAX_DEVICE_PATH = 63;

    Serial();
    virtual ~Serial();

    Serial(const Serial&) = delete;
    Serial& operator=(const Serial&) = delete;

    // <dev dir>/ttyS<port> at 9600 baud. Returns the descriptor, negative on failure.
    int OpenAdrPort(const std::string& port);
    int OpenAdrPort(const char* port);

    // <dev dir>/ttyUSB<port>, ttyS<port> or ttyACM<port> at 115200 baud; a failure prints
    // "open error <errno> <text>" on standard output. A type outside 0..2 names no device.
    // The type is a ComType value (kelsid's driver passes it as a plain int).
    int OpenAdrPort_v2(const std::string& port, int type);
    int OpenAdrPort_v2(const char* port, int type);

    // A whole device path at 115200 baud, failures printed as for OpenAdrPort_v2.
    int OpenAdrPort_V3(const char* devicePath);

    // One write of up to len bytes: bytes written, or negative (-1 when not open).
    int WriteAdrPort(const char* data, int len);

    // One read of up to len bytes into buf (len + 1 characters): bytes read with a NUL after
    // them, 0 with "N/A" in buf when nothing is waiting, negative on failure (-1 when not open).
    int ReadAdrPort(char* buf, int len);

    // Closes the open device, if any.
    void CloseAdrPort();

    // Descriptor of the open device (-1 when closed), for callers that poll it.
    int getFd() const { return fd; }
    bool isOpen() const { return fd >= 0; }

  private:
    int openDevice(const char* devicePath, bool fitted, unsigned int speed, bool reportFailure);
    void applyLineSettings(unsigned int speed);

    int fd;
};
