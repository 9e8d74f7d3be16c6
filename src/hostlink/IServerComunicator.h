// Abstract host link: every link to a remote host (VAS, MU, SSA) implements this interface.
#pragma once

#include <string>

namespace Server {

// The derived link's constructor fills the fields; the interface has no constructor of its own.
class IServerComunicator {
  public:
    virtual ~IServerComunicator() = default;

    // Request frame in, deciphered answer body out.
    virtual bool fullSendReceive(const std::string& request, std::string& answerBody) = 0;
    // Clear body in, cipher (hexadecimal) out.
    virtual bool encryptMessage(const std::string& body, std::string& cipher) = 0;
    // Answer frame in, deciphered answer body out.
    virtual bool decryptMessage(const std::string& answerFrame, std::string& answerBody) = 0;
    virtual bool connect() = 0;
    // Request frame in, answer frame out.
    virtual bool sendReceive(const std::string& request, std::string& answerFrame) = 0;

    std::string getRupp() { return rupp; }
    std::string getMerchant() { return merchant; }

  protected:
    int port = 0;
    std::string ip;  // dotted IPv4 address or host name
    int backupPort = 0;
    std::string backupIp;
    std::string rupp;  // identifier the link's users put at the head of each body
    std::string merchant;
    std::string algorithm;  // cipher algorithm name
};

}  // namespace Server
