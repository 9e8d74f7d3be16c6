// Serial port on pseudo-terminals: line settings, raw I/O, opening, failures, closing.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "base/ConsoleTrace.h"
#include "pelvoria_config.h"
#include "serial/adrport.h"

namespace {

// Joins the configured device directory with a device name; the links are created there and the
// port code looks for them there.
std::string devPath(const std::string& name) {
    return std::string(PELVORIA_DEV_DIR_PATH) + "/" + name;
}

void makeDevDir() {
    std::string dir = PELVORIA_DEV_DIR_PATH;
    // Creates every prefix that ends before a '/' and then the whole path, in the way mkdir -p
    // does. Errors are ignored, so directories that already exist are fine. For "/a/b" this calls
    // mkdir on "/a" and then on "/a/b". Starting at 1 skips an empty prefix before the leading
    // '/'.
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i == dir.size() || dir[i] == '/') mkdir(dir.substr(0, i).c_str(), 0777);
    }
}

// A pseudo-terminal whose slave side is linked into the device directory under a tty name.
class Pty {
  public:
    // Sets the terminal up before the port touches it. The slave gets dirty settings and is then
    // closed, so any descriptor on it afterwards belongs to the port. The master is made
    // non-blocking so receive() can poll it. The link is then replaced, and a failed openpty or
    // symlink throws.
    explicit Pty(const std::string& ttyName) : link(devPath(ttyName)) {
        int slave = -1;
        char name[128] = "";
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty");
        slaveName = name;
        dirtySlave(slave);
        close(slave);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        makeDevDir();
        // Removes any link left behind under the same name, because otherwise symlink() would
        // fail.
        unlink(link.c_str());
        if (symlink(slaveName.c_str(), link.c_str()) != 0) throw std::runtime_error("symlink");
    }
    ~Pty() {
        unlink(link.c_str());
        if (master >= 0) close(master);
    }
    void closeMaster() {
        close(master);
        master = -1;
    }

    // Bytes the terminal side receives within the wait.
    std::string receive(size_t expected, int waitMs = 1000) {
        std::string got;
        // Reads until the expected count has arrived or until waitMs empty reads, each followed by
        // a 1 ms sleep, have passed. A single read can bring more bytes than expected. For
        // example, receive(1, 50) returning "" means that nothing came back in about 50 ms.
        for (int t = 0; t < waitMs && got.size() < expected; ++t) {
            char buf[256];
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0)
                got.append(buf, static_cast<size_t>(n));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return got;
    }
    void send(const std::string& bytes) {
        // ASSERT in a void helper returns only from this helper, and the calling test goes on.
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Descriptors of this process open on the slave device.
    int openCount() const {
        int count = 0;
        DIR* dir = opendir("/proc/self/fd");
        // Each entry's link target is compared with the slave's name. "." and ".." have no link
        // target and are skipped because readlink fails on them.
        while (dirent* entry = readdir(dir)) {
            char target[256] = "";
            std::string fdLink = std::string("/proc/self/fd/") + entry->d_name;
            ssize_t n = readlink(fdLink.c_str(), target, sizeof target - 1);
            if (n > 0 && slaveName == std::string(target, static_cast<size_t>(n))) ++count;
        }
        closedir(dir);
        return count;
    }

    std::string link;
    std::string slaveName;
    int master = -1;

  private:
    // Settings a terminal might have before the port takes it: cooked, echoing, translating,
    // with flow control, plus input flags the port must leave alone.
    static void dirtySlave(int slave) {
        // Starts from zero in case tcgetattr fails, and then adds every setting the port must
        // clear or keep. IGNBRK, IGNPAR, VMIN 5 and VTIME 7 must survive the open, while 1200 baud
        // and the other flags must be replaced.
        termios t{};
        tcgetattr(slave, &t);
        t.c_iflag |= IXON | IXOFF | IXANY | INLCR | ICRNL | IGNBRK | IGNPAR;
        t.c_oflag |= OPOST | ONLCR;
        t.c_lflag |= ECHO | ICANON | ISIG;
        t.c_cflag |= CSTOPB | HUPCL | CRTSCTS;
        t.c_cc[VMIN] = 5;
        t.c_cc[VTIME] = 7;
        cfsetospeed(&t, B1200);
        cfsetispeed(&t, B1200);
        tcsetattr(slave, TCSANOW, &t);
    }
};

struct OpenCase {
    const char* label;
    const char* ttyName;
    int how;  // 0 OpenAdrPort, 1 OpenAdrPort_v2 (std::string, ComType), 2 v2 (char*, int), 3 V3
    const char* port;
    int type;
    speed_t speed;
};

// The last form opens the link by its whole path and ignores the port text and the family.
int openWith(Serial& serial, const OpenCase& c, const Pty& pty) {
    switch (c.how) {
        case 0:
            return serial.OpenAdrPort(std::string(c.port));
        case 1:
            return serial.OpenAdrPort_v2(std::string(c.port), static_cast<Serial::ComType>(c.type));
        case 2:
            return serial.OpenAdrPort_v2(c.port, c.type);
        default:
            return serial.OpenAdrPort_V3(pty.link.c_str());
    }
}

// The port text and the family choose the device: "0" with the default family opens ttyS0, "3"
// with TTYS opens ttyS3, "1" with ACM opens ttyACM1 and "0" with USB opens ttyUSB0. Only the first
// form expects 9600.
const OpenCase kOpenCases[] = {
    {"ttyS at 9600", "ttyS0", 0, "0", 0, B9600},
    {"ttyUSB at 115200", "ttyUSB0", 1, "0", Serial::USB, B115200},
    {"ttyS family at 115200", "ttyS3", 1, "3", Serial::TTYS, B115200},
    {"ttyACM at 115200 (char* form)", "ttyACM1", 2, "1", Serial::ACM, B115200},
    {"whole path at 115200", "ttyUSB7", 3, "", 0, B115200},
};

}  // namespace

TEST(Serial, EveryOpenSetsRawEightNOneAtItsSpeedWithoutBlocking) {
    for (const OpenCase& c : kOpenCases) {
        SCOPED_TRACE(c.label);
        Pty pty(c.ttyName);
        Serial serial;
        int fd = openWith(serial, c, pty);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(serial.getFd(), fd);
        EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
        // Exactly one descriptor on the slave shows that the port opened the device once and kept
        // no extra handle.
        EXPECT_EQ(pty.openCount(), 1);

        termios t{};
        ASSERT_EQ(tcgetattr(fd, &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(cfgetispeed(&t), c.speed);  // one speed in both directions
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        // Each of these flags was set by dirtySlave, so each one has to be cleared by the open.
        EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | HUPCL | CRTSCTS), 0u);
        EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | INLCR | ICRNL), 0u);
        // Set by dirtySlave and expected to be left in place by the port.
        EXPECT_EQ(t.c_iflag & (IGNBRK | IGNPAR), static_cast<tcflag_t>(IGNBRK | IGNPAR));
        EXPECT_EQ(t.c_oflag, 0u);
        EXPECT_EQ(t.c_lflag, 0u);
        EXPECT_EQ(t.c_cc[VMIN], 5);
        EXPECT_EQ(t.c_cc[VTIME], 7);
    }
}

TEST(Serial, BytesCrossUnchangedBothWaysAtBothSpeeds) {
    const std::string toTerminal(
        "\x02"
        "AB\r\n\x11\x13\x7f\xff\x03",
        10);
    const std::string fromTerminal("\r\nXY\x11\x13\x04\x80", 8);
    for (int how : {0, 1}) {
        SCOPED_TRACE(how == 0 ? "9600" : "115200");
        Pty pty(how == 0 ? "ttyS0" : "ttyUSB0");
        Serial serial;
        ASSERT_GE(how == 0 ? serial.OpenAdrPort("0") : serial.OpenAdrPort_v2("0", Serial::USB), 0);

        EXPECT_EQ(serial.WriteAdrPort(toTerminal.data(), static_cast<int>(toTerminal.size())),
                  static_cast<int>(toTerminal.size()));
        EXPECT_EQ(pty.receive(toTerminal.size()), toTerminal);  // no CR added before LF

        pty.send(fromTerminal);
        char buf[64];
        std::string got;
        for (int t = 0; t < 1000 && got.size() < fromTerminal.size(); ++t) {
            // The length leaves one byte of the buffer free, because the port writes a terminator
            // just past what it read, as the check below expects.
            int n = serial.ReadAdrPort(buf, sizeof buf - 1);
            ASSERT_GE(n, 0);
            if (n > 0) {
                EXPECT_EQ(buf[n], '\0');
                got.append(buf, static_cast<size_t>(n));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        EXPECT_EQ(got, fromTerminal);       // CR kept, XON/XOFF passed as data
        // Nothing may come back on the master within 50 ms, so the port does not echo what it
        // reads.
        EXPECT_EQ(pty.receive(1, 50), "");  // no echo
    }
}

TEST(Serial, ReadThatFillsTheLengthTerminatesAtTheLength) {
    Pty pty("ttyS0");
    Serial serial;
    ASSERT_GE(serial.OpenAdrPort("0"), 0);
    pty.send("0123456789");
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    int n = 0;
    for (int t = 0; t < 1000 && n == 0; ++t) {
        n = serial.ReadAdrPort(buf, 4);
        if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(n, 4);
    // Four bytes are read and a '\0' is written at index 4, while index 5 still holds 'x'. The
    // buffer therefore needs one byte more than the length passed in.
    EXPECT_EQ(std::string(buf, 6), std::string("0123\0x", 6));
}

TEST(Serial, EmptyReadLeavesNotAvailable) {
    Pty pty("ttyS0");
    Serial serial;
    ASSERT_GE(serial.OpenAdrPort("0"), 0);
    char buf[16];
    std::memset(buf, 'x', sizeof buf);
    // With no data the call returns 0 and writes the text "N/A" into the buffer.
    EXPECT_EQ(serial.ReadAdrPort(buf, 10), 0);
    EXPECT_STREQ(buf, "N/A");
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(serial.ReadAdrPort(buf, 2), 0);
    // With a length of 2 only "N/" is copied and no terminator follows, so index 2 keeps its 'x'.
    EXPECT_EQ(std::string(buf, 3), "N/x");  // the first two characters, not terminated
}

TEST(Serial, FailedOpensReportAsTheirFormSays) {
    struct Case {
        const char* label;
        int how;  // 0 OpenAdrPort, 1 OpenAdrPort_v2, 2 V3
        std::string arg;
        int type;
        const char* printed;
    };
    const std::string tooLong(70, '1');
    // The first form fails quietly, while the other two print "open error" with the number and its
    // text. An unknown family (3) is reported as a missing file. tooLong is 70 characters, so both
    // the port text and the path "/" plus tooLong are refused as too long.
    const Case cases[] = {
        {"missing ttyS, quiet", 0, "97", 0, ""},
        {"missing ttyUSB", 1, "97", Serial::USB, "open error 2 No such file or directory\n"},
        {"missing ttyACM", 1, "97", Serial::ACM, "open error 2 No such file or directory\n"},
        {"unknown family", 1, "0", 3, "open error 2 No such file or directory\n"},
        {"missing path", 2, devPath("ttyUSB97"), 0, "open error 2 No such file or directory\n"},
        {"port text too long, quiet", 0, tooLong, 0, ""},
        {"port text too long", 1, tooLong, Serial::TTYS, "open error 36 File name too long\n"},
        {"path too long", 2, "/" + tooLong, 0, "open error 36 File name too long\n"},
    };
    // ttyS0 exists, but none of the failing opens may land on it; the final openCount() of 0
    // checks this.
    Pty ttyS0("ttyS0");  // present, but never the one asked for
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Serial serial;
        testing::internal::CaptureStdout();
        // The second form is called here with a plain int, which lets the unknown family 3
        // through.
        int fd = c.how == 0   ? serial.OpenAdrPort(c.arg)
                 : c.how == 1 ? serial.OpenAdrPort_v2(c.arg.c_str(), c.type)
                              : serial.OpenAdrPort_V3(c.arg.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_LT(fd, 0);
        EXPECT_EQ(serial.getFd(), -1);
        EXPECT_FALSE(serial.isOpen());
    }
    EXPECT_EQ(ttyS0.openCount(), 0);
}

TEST(Serial, DevicePathOfSixtyThreeCharactersOpensAndOneMoreFails) {
    const std::string prefix = devPath("ttyS");
    // Keeps the prefix short enough that the port text computed below is not empty.
    ASSERT_LT(prefix.size(), 60u);
    // The port text is sized so that the prefix plus the text is exactly MAX_DEVICE_PATH
    // characters. For example, a 20-character prefix gets MAX_DEVICE_PATH minus 20 fives. One more
    // '5' goes over the limit even though a device with that name exists.
    std::string port(Serial::MAX_DEVICE_PATH - prefix.size(), '5');
    Pty fits("ttyS" + port);
    Pty over("ttyS" + port + "5");
    Serial serial;
    EXPECT_GE(serial.OpenAdrPort(port), 0);
    EXPECT_EQ(fits.openCount(), 1);
    testing::internal::CaptureStdout();
    EXPECT_LT(serial.OpenAdrPort_v2(port + "5", Serial::TTYS), 0);
    // The over-long name is refused and reported in the same format as a failed open, even though
    // the device it names exists.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "open error 36 File name too long\n");
    EXPECT_EQ(over.openCount(), 0);
    EXPECT_EQ(fits.openCount(), 0);  // the first device was closed before the attempt
}

TEST(Serial, ReopenClosesThePreviousDevice) {
    Pty first("ttyS0");
    Pty second("ttyUSB1");
    Serial serial;
    ASSERT_GE(serial.OpenAdrPort("0"), 0);
    EXPECT_EQ(first.openCount(), 1);
    ASSERT_GE(serial.OpenAdrPort_v2("1", Serial::USB), 0);
    EXPECT_EQ(first.openCount(), 0);
    EXPECT_EQ(second.openCount(), 1);
    // Opening the device that is already open still leaves only one descriptor on it.
    ASSERT_GE(serial.OpenAdrPort_v2("1", Serial::USB), 0);  // the same device again
    EXPECT_EQ(second.openCount(), 1);

    testing::internal::CaptureStdout();
    EXPECT_LT(serial.OpenAdrPort_v2("96", Serial::USB), 0);
    // The printed error is discarded; only the state that follows matters here.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(second.openCount(), 0);  // a failed reopen leaves no device at all
    EXPECT_EQ(serial.getFd(), -1);
}

TEST(Serial, CloseAndDestructorReleaseTheDevice) {
    Pty pty("ttyS0");
    {
        Serial serial;
        ASSERT_GE(serial.OpenAdrPort("0"), 0);
        serial.CloseAdrPort();
        EXPECT_EQ(serial.getFd(), -1);
        EXPECT_EQ(pty.openCount(), 0);
        // A second close on a closed port changes nothing, and the port can still be opened again
        // afterwards.
        serial.CloseAdrPort();  // closed already: nothing happens
        EXPECT_EQ(serial.getFd(), -1);
        ASSERT_GE(serial.OpenAdrPort("0"), 0);
        EXPECT_EQ(pty.openCount(), 1);
    }
    // Leaving the scope closes the open port through the destructor.
    EXPECT_EQ(pty.openCount(), 0);
}

TEST(Serial, PortNotOpenAnswersMinusOneAndTracesOnlyWithDebug) {
    Serial serial;
    char buf[8] = "keep";
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "with -D" : "without -D");
        // _debug is a global trace switch, so it is put back to false at the end to keep later
        // tests quiet.
        _debug = debug;
        testing::internal::CaptureStdout();
        EXPECT_EQ(serial.WriteAdrPort("x", 1), -1);
        EXPECT_EQ(serial.ReadAdrPort(buf, 4), -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  debug ? " port is not open\n port is not open\n" : "");
        // Neither call touches the buffer when the port is not open.
        EXPECT_STREQ(buf, "keep");
    }
    _debug = false;
}

TEST(Serial, DeviceFailuresAreReturnedAndTracedWithDebug) {
    Pty pty("ttyS0");
    Serial serial;
    ASSERT_GE(serial.OpenAdrPort("0"), 0);
    // Swap in descriptors that refuse the operation, one direction at a time.
    struct Case {
        int flags;
        bool reading;
        const char* traced;
    } cases[] = {
        {O_WRONLY, true, "read error 9 Bad file descriptor\n"},
        {O_RDONLY, false, "write error 9 Bad file descriptor\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.traced);
        int other = open("/dev/null", c.flags);
        // dup2 keeps the port's descriptor number but points it at /dev/null opened one-way. A
        // write-only descriptor makes reads fail, and a read-only one makes writes fail.
        ASSERT_EQ(dup2(other, serial.getFd()), serial.getFd());
        close(other);
        char buf[8];
        for (bool debug : {false, true}) {
            _debug = debug;
            testing::internal::CaptureStdout();
            // The failure is returned as a negative value whether or not debug is on; only the
            // trace printed depends on the debug switch.
            EXPECT_LT(c.reading ? serial.ReadAdrPort(buf, 4) : serial.WriteAdrPort("abc", 3), 0);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), debug ? c.traced : "");
        }
        _debug = false;
    }
}
