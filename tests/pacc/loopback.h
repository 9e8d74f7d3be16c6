// Loopback connections on ephemeral ports for the socket tests.
#pragma once

#include <memory>

#include "pacc/SocketTCP.h"

namespace paccsupport {

PACC::Socket::Address localAddress(unsigned port);

// A listener on an ephemeral port, a client connected to it and the accepted end.
struct Loopback {
    Loopback();
    PACC::Socket::Port listener;
    unsigned port;
    PACC::Socket::TCP client;
    std::unique_ptr<PACC::Socket::TCP> accepted;
};

}  // namespace paccsupport
