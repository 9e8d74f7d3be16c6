// Host name resolution of socket addresses.
#include "pacc/SocketAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "pacc/SocketException.h"

namespace PACC {
namespace Socket {

Address::Address(unsigned port, const std::string& host) : mPortNumber(port) {
    lookupHost(host);
}

void Address::lookupHost(const std::string& host) {
    in_addr dotted;
    // Dotted text is used as both name and address without asking the resolver.
    if (inet_pton(AF_INET, host.c_str(), &dotted) == 1) {
        mIPAddress = host;
        mHostName = host;
        return;
    }
    // The name is stored before the lookup, so it stays even when the lookup throws, while
    // mIPAddress keeps its earlier value (empty in the constructor).
    mHostName = host;
    addrinfo hints{};
    // IPv4 stream results only; the first one returned is used.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        throw Exception(OtherError,
                        "Address::lookupHost() unable to lookup address for host " + host);
    }
    char text[INET_ADDRSTRLEN] = {0};
    const sockaddr_in* first = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    inet_ntop(AF_INET, &first->sin_addr, text, sizeof(text));
    // Freed only after inet_ntop, since first points into the result list.
    freeaddrinfo(found);
    mIPAddress = text;
}

}  // namespace Socket
}  // namespace PACC
