// Connected client socket: connects on construction, sends and receives with operators.
#pragma once

#include <cstddef>
#include <string>

#include "client/common/Socket.h"
#include "client/common/SocketException.h"

class ClientSocket : private Socket {
  public:
    // Raises SocketException when the socket cannot be created or connected.
    ClientSocket(const client::ClientProfile& profile, const char* dir, const std::string& host,
                 int port);

    // Sends the whole text; raises SocketException on failure.
    const ClientSocket& operator<<(const std::string& text) const;
    // One receive (at most MAXRECV bytes); raises SocketException when nothing arrives.
    const ClientSocket& operator>>(std::string& text) const;
    // The whole answer, read until the server closes (Socket::recvAnswer); raises
    // SocketException when nothing arrives.
    AnswerEnd receiveAnswer(char* out, std::size_t size, int gapMs, std::size_t* length) const;
};
