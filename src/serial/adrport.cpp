// Serial port to a payment terminal: device paths, raw line settings, non-blocking I/O.
#include "serial/adrport.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/ConsoleTrace.h"
#include "pelvoria_config.h"

namespace {

const int DEVICE_PATH_SIZE = Serial::MAX_DEVICE_PATH + 1;
const char* const NOTHING_READ = "N/A";
const int NOTHING_READ_SIZE = 4;  // "N/A" and its terminator

const char* const TTYS_FORMAT = PELVORIA_DEV_DIR_PATH "/ttyS%s";
const char* const USB_FORMAT = PELVORIA_DEV_DIR_PATH "/ttyUSB%s";
const char* const ACM_FORMAT = PELVORIA_DEV_DIR_PATH "/ttyACM%s";

// Device path of one family into devicePath; false when the port text does not fit.
bool formatDevicePath(char* devicePath, const char* format, const char* port) {
    if (port == nullptr) return false;
    int n = std::snprintf(devicePath, DEVICE_PATH_SIZE, format, port);
    return n >= 0 && n < DEVICE_PATH_SIZE;
}

const char* familyFormat(int type) {
    switch (type) {
        case Serial::USB:
            return USB_FORMAT;
        case Serial::TTYS:
            return TTYS_FORMAT;
        case Serial::ACM:
            return ACM_FORMAT;
        default:
            return nullptr;
    }
}

void reportNotOpen() {
    if (!_debug) return;
    std::printf(" port is not open\n");
    std::fflush(stdout);
}

// One console line (trace of -D, open failures), flushed at once.
void consoleLine(const char* what, int err) {
    std::printf("%s %d %s\n", what, err, std::strerror(err));
    std::fflush(stdout);
}

}  // namespace

Serial::Serial() : fd(-1) {}

Serial::~Serial() {
    CloseAdrPort();
}

int Serial::OpenAdrPort(const std::string& port) {
    return OpenAdrPort(port.c_str());
}

int Serial::OpenAdrPort(const char* port) {
    char devicePath[DEVICE_PATH_SIZE] = "";
    bool fitted = formatDevicePath(devicePath, TTYS_FORMAT, port);
    return openDevice(devicePath, fitted, B9600, false);
}

int Serial::OpenAdrPort_v2(const std::string& port, int type) {
    return OpenAdrPort_v2(port.c_str(), type);
}

int Serial::OpenAdrPort_v2(const char* port, int type) {
    char devicePath[DEVICE_PATH_SIZE] = "";
    bool fitted = true;
    const char* format = familyFormat(type);
    // An unknown family leaves the path empty: the open fails with "no such file".
    if (format != nullptr) fitted = formatDevicePath(devicePath, format, port);
    return openDevice(devicePath, fitted, B115200, true);
}

int Serial::OpenAdrPort_V3(const char* devicePath) {
    bool fitted =
        devicePath != nullptr && std::strlen(devicePath) <= static_cast<size_t>(MAX_DEVICE_PATH);
    return openDevice(devicePath, fitted, B115200, true);
}

int Serial::openDevice(const char* devicePath, bool fitted, unsigned int speed,
                       bool reportFailure) {
    CloseAdrPort();
    if (fitted) {
        fd = open(devicePath, O_RDWR | O_NOCTTY | O_NONBLOCK);
    } else {
        fd = -1;
        errno = ENAMETOOLONG;
    }
    if (fd < 0) {
        int err = errno;
        if (reportFailure) consoleLine("open error", err);
        return fd;
    }
    applyLineSettings(speed);
    return fd;
}

// Raw 8N1 at one speed, no flow control, no CR/NL translation; the results are not checked,
// so a device that refuses the settings still counts as open.
void Serial::applyLineSettings(unsigned int speed) {
    struct termios options;
    std::memset(&options, 0, sizeof options);
    tcgetattr(fd, &options);
    tcflush(fd, TCIFLUSH);
    options.c_cflag = speed | CS8 | CREAD | CLOCAL;
    options.c_iflag &= ~(IXON | IXOFF | IXANY | INLCR | ICRNL);
    options.c_oflag = 0;
    options.c_lflag = 0;
    cfsetospeed(&options, speed);
    tcsetattr(fd, TCSANOW, &options);
}

int Serial::WriteAdrPort(const char* data, int len) {
    if (fd < 0) {
        reportNotOpen();
        return -1;
    }
    if (data == nullptr || len < 0) return -1;
    int n = static_cast<int>(write(fd, data, static_cast<size_t>(len)));
    if (n < 0 && _debug) consoleLine("write error", errno);
    return n;
}

int Serial::ReadAdrPort(char* buf, int len) {
    if (fd < 0) {
        reportNotOpen();
        return -1;
    }
    if (buf == nullptr || len < 1) return -1;
    std::memcpy(buf, NOTHING_READ, len < NOTHING_READ_SIZE ? len : NOTHING_READ_SIZE);
    int n = static_cast<int>(read(fd, buf, static_cast<size_t>(len)));
    if (n < 0) {
        int err = errno;
        if (err == EAGAIN || err == EWOULDBLOCK) return 0;
        if (_debug) consoleLine("read error", err);
        return n;
    }
    buf[n] = '\0';
    return n;
}

void Serial::CloseAdrPort() {
    if (fd < 0) return;
    close(fd);
    fd = -1;
}
