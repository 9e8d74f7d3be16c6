// Loopback connections on ephemeral ports for the socket tests.
#include "pacc/loopback.h"

namespace paccsupport {

namespace {
const long kConnectMillis = 2000;
const unsigned kBacklog = 4;
}  // namespace

PACC::Socket::Address localAddress(unsigned port) {
    return PACC::Socket::Address(port, "127.0.0.1");
}

Loopback::Loopback() : listener(PACC::Socket::StreamProtocol), port(0) {
    listener.bind(0);
    listener.listen(kBacklog);
    port = listener.getSockAddress().getPortNumber();
    client.connect_withTimeout(localAddress(port), kConnectMillis);
    accepted.reset(new PACC::Socket::TCP(listener.accept()));
}

}  // namespace paccsupport
