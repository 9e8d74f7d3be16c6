// TCP stream connection: fresh-descriptor connect and bounded message receives.
#include "pacc/SocketTCP.h"

namespace PACC {
namespace Socket {

TCP::TCP() : Port(StreamProtocol) {}

TCP::TCP(int descriptor) : Port(descriptor) {}

// A fresh descriptor each time means a connection that failed or ended earlier never blocks this
// attempt.
void TCP::connect_withTimeout(const Address& address, long milliseconds) {
    Port::close();
    open(StreamProtocol);
    Port::connect_withTimeout(address, milliseconds);
}

// *count is cleared first so it reads 0 when receive() raises.
void TCP::receiveMessage(char* buffer, unsigned* count, unsigned capacity) {
    *count = 0;
    *count = receive(buffer, capacity);
}

void TCP::receiveMessagePOS(char* buffer, unsigned* count, int maximum) {
    *count = 0;
    // Stops a negative maximum from wrapping to a huge unsigned count in the cast below.
    if (maximum <= 0) return;
    *count = receive(buffer, static_cast<unsigned>(maximum));
}

}  // namespace Socket
}  // namespace PACC
