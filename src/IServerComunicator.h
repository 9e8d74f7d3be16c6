// Abstract host link: the operations and fields every host-link class of the servers shares.
#pragma once

#include <string>

namespace Server {

// No constructor of its own: the fields start empty and a derived constructor fills them.
class IServerComunicator {
  public:
    virtual ~IServerComunicator() = default;

    // Request frame in, deciphered answer body out.
    virtual bool fullSendReceive(const std::string& request, std::string& answerBody) = 0;
    // Body in, cipher out.
    virtual bool encryptMessage(const std::string& body, std::string& cipher) = 0;
    // Answer frame in, answer body out.
    virtual bool decryptMessage(const std::string& answerFrame, std::string& body) = 0;
    virtual bool connect() = 0;
    // Request frame in, answer frame out.
    virtual bool sendReceive(const std::string& request, std::string& answerFrame) = 0;

    std::string getRupp() { return rupp; }
    std::string getMerchant() { return merchant; }

  protected:
    int port = 0;
    std::string ip;
    int backupPort = 0;
    std::string backupIp;
    std::string rupp;
    std::string merchant;
    std::string algorithm;
};

}  // namespace Server
