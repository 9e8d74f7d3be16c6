// What a test of kelsid's terminal driver runs under: the payment INI read with a terminal type,
// the link globals of kelsid's flat reader, a logger that keeps the driver's lines, and a driver
// linked to the PIN pad emulator. For test binaries that link kelsid's units.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/BoundedCopy.h"
#include "config/IniDidazizo.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "sim/pinpad_emulator.h"
#include "support/recording_logger.h"
#include "support/test_home.h"

namespace testsupport {

// POS value of a terminal type (1 to 5); any other gives a name no terminal has.
inline std::string posName(int type) {
    static const char* const names[] = {"INGENICO", "PELVORIA", "VERIFONE_VX", "CASTLES_PROT",
                                        "GEMALTO"};
    return type >= 1 && type <= 5 ? names[type - 1] : "NESSUNO";
}

// Reads a payment INI whose POS names the terminal type, with every mandatory key.
inline void useTerminalType(int type) {
    Ini::Didazizo::setKnownTipoPos(Ini::Didazizo::kTipoPosAll);
    const std::string file = homeFile("EMV_didazizo.ini");
    writeFile(file, "SERIALE=COM1\nPOS=" + posName(type) +
                        "\nIPSSASERVER=127.0.0.1\nPORTASSASERVER=9\nSSA_NOTIFICATIONS=0\n"
                        "TIPO_SCAMBIO_IMPORTO=RS232\nIP_POS=127.0.0.1\nPORT_POS_BPE=0\n");
    ASSERT_TRUE(Ini::Didazizo::leggiIni(file));
}

// The link globals the driver reads.
struct PinpadLink {
    int link = KelsidIni::SCAMBIO_RS232;  // TIPO_SCAMBIO_IMPORTO
    std::string seriale = "COM1";         // SERIALE
    std::string ip = "127.0.0.1";         // IP_POS
    int port = 0;                         // PORT_POS
    int retry = 0;                        // ENABLE_RETRY_ESITO

    void apply() const {
        TIPO_SCAMBIO_IMPORTO = link;
        copyText(SERIAL_PORT, sizeof SERIAL_PORT, seriale.c_str());
        SerialPortValue = Port232::serialPortValueOf(SERIAL_PORT);
        copyText(IP_POS, sizeof IP_POS, ip.c_str());
        PORT_POS = port;
        ENABLE_RETRY_ESITO = retry;
    }
};

// The two links a driver reaches the emulator by.
enum class LinkKind { Tcp, Pty };

inline std::string linkName(const ::testing::TestParamInfo<LinkKind>& info) {
    return info.param == LinkKind::Tcp ? "Tcp" : "PseudoTerminal";
}

constexpr int kAttachWaitMs = 5000;
constexpr int kAttachConnectMs = 2000;
constexpr int kAttachReceiveSeconds = 5;
constexpr char kAttachDevice[] = "ttyS0";  // what SERIALE COM1 opens

// A new emulator on the link of kind and a new driver of terminalType linked to it, the link
// globals pointing at it (retry: ENABLE_RETRY_ESITO; framing: how the emulator splits what the
// driver sends). The driver and the emulator before go first (a pseudo-terminal's end removes
// its device link).
inline void attachPinpad(LinkKind kind, int terminalType, int retry,
                         std::unique_ptr<pinpadsim::PinpadEmulator>& pad,
                         std::unique_ptr<Port232>& driver,
                         pinpadsim::Framing framing = pinpadsim::Framing::Terminal) {
    driver.reset();
    pad.reset();
    useTerminalType(terminalType);
    PinpadLink link;
    link.retry = retry;
    if (kind == LinkKind::Tcp) {
        pad = std::make_unique<pinpadsim::PinpadEmulator>(pinpadsim::listenTcp(), framing);
        link.link = KelsidIni::SCAMBIO_ETHERNET;
        link.port = static_cast<int>(pad->port());
        link.apply();
        driver = std::make_unique<Port232>();
        ASSERT_EQ(driver->ConnettiPOS("127.0.0.1", link.port, kAttachConnectMs,
                                      kAttachReceiveSeconds, Port232::POS_UNUSED_ARGUMENT),
                  1);
        ASSERT_TRUE(pad->waitConnections(1, kAttachWaitMs));
    } else {
        pad =
            std::make_unique<pinpadsim::PinpadEmulator>(pinpadsim::openPty(kAttachDevice), framing);
        link.apply();
        driver = std::make_unique<Port232>();
        ASSERT_GE(driver->Open_new(SERIAL_PORT, "0", nullptr), 0);
    }
}

// Puts a recording logger in place of the PIN pad log for the life of the object.
class PinpadLogCapture {
  public:
    PinpadLogCapture() : logger(std::make_shared<RecordingLogger>()) {
        Log::Pinpad::replace(logger);
    }
    ~PinpadLogCapture() { Log::Pinpad::replace(nullptr); }
    PinpadLogCapture(const PinpadLogCapture&) = delete;
    PinpadLogCapture& operator=(const PinpadLogCapture&) = delete;

    RecordingLogger& lines() { return *logger; }

  private:
    std::shared_ptr<RecordingLogger> logger;
};

// A driver linked to the emulated terminal, the driver's log lines kept.
class DriverOnEmulator : public ::testing::Test {
  protected:
    // A new emulator on the link of kind and a new driver of terminalType linked to it.
    void attach(LinkKind kind, int terminalType, int retry = 0) {
        attachPinpad(kind, terminalType, retry, pad, driver);
    }
    // The emulator ran its script to the end, every step as expected.
    void expectScriptDone(int waitMs = kAttachWaitMs) {
        ASSERT_TRUE(pad->waitDone(waitMs));
        EXPECT_EQ(pad->failures(), std::vector<std::string>{});
    }

    PinpadLogCapture log;
    std::unique_ptr<pinpadsim::PinpadEmulator> pad;
    std::unique_ptr<Port232> driver;
};

}  // namespace testsupport
