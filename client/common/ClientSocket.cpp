// Connected client socket: connects on construction, sends and receives with operators.
#include "client/common/ClientSocket.h"

ClientSocket::ClientSocket(const client::ClientProfile& profile, const char* dir,
                           const std::string& host, int port)
    : Socket(profile, dir) {
    if (!Socket::create()) throw SocketException("Could not create client socket.");
    // exchangeAnswer preloads this same text as its default failure description.
    if (!Socket::connect(host, port)) throw SocketException("Could not bind to port.");
}

const ClientSocket& ClientSocket::operator<<(const std::string& text) const {
    if (!Socket::send(text)) throw SocketException("Could not write to socket.");
    return *this;
}

const ClientSocket& ClientSocket::operator>>(std::string& text) const {
    // Only a recv result of 0 throws; any other result returns normally.
    if (Socket::recv(text) == 0) throw SocketException("Could not read from socket.");
    return *this;
}

AnswerEnd ClientSocket::receiveAnswer(char* out, std::size_t size, int gapMs,
                                      std::size_t* length) const {
    const AnswerEnd end = Socket::recvAnswer(out, size, gapMs, length);
    // Nothing becomes an exception, so exchangeOnce counts it as a failed exchange. A whole, too
    // long or cut answer is returned for the caller to judge.
    if (end == AnswerEnd::Nothing) throw SocketException("Could not read from socket.");
    return end;
}
