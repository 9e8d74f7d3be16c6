// Byte links of the PIN pad emulator, the two ways a terminal driver reaches its terminal: a
// loopback TCP listener that the driver connects to as a client, and a pseudo-terminal whose
// slave side is linked into the build's device directory (<dev dir>/ttyUSB0, ttyS1, ttyACM0...)
// for the driver to open as its serial port.
//
// One thread receives (and alone takes connections and hangs up); another may send at the
// same time.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace pinpadsim {

class Link {
  public:
    virtual ~Link() = default;

    // Waits up to waitMs for bytes from the driver and appends what one read brings to `into`.
    // TCP: a connection that comes in the meantime is taken, after the bytes of this call were
    // read, and replaces the one before (closed).
    virtual void receive(std::string& into, int waitMs) = 0;
    // Writes every byte to the driver; false when there is nobody to write to within waitMs
    // (TCP: no connection) or the bytes could not all be taken within waitMs.
    virtual bool send(const std::string& bytes, int waitMs) = 0;
    // TCP: closes the connection (the driver may connect again). Pseudo-terminal: closes both
    // sides for good and removes the device link.
    virtual void hangUp() = 0;

    // Loopback port (TCP; 0 otherwise).
    virtual unsigned port() const { return 0; }
    // The device link in the device directory (pseudo-terminal; empty otherwise).
    virtual std::string devicePath() const { return std::string(); }
    // Connections taken so far (TCP; 0 otherwise).
    virtual int connections() const { return 0; }
};

// Listens on 127.0.0.1:port; port 0 takes an ephemeral port.
std::unique_ptr<Link> listenTcp(unsigned port = 0);
// Opens a pseudo-terminal, raw both ways, and links its slave as <dev dir>/<deviceName>
// (a link left there before is replaced). The emulator keeps the slave open as well, so that
// the driver may open and close it any number of times.
std::unique_ptr<Link> openPty(const std::string& deviceName);

}  // namespace pinpadsim
