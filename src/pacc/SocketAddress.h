// An IPv4 host (dotted address and name) with a port number.
#pragma once

#include <string>

namespace PACC {
namespace Socket {

class Address {
  public:
    // Stores the port, then resolves the host (a dotted address needs no resolver).
    // Raises OtherError "Address::lookupHost() unable to lookup address for host <host>".
    Address(unsigned port, const std::string& host);

    void lookupHost(const std::string& host);

    const std::string& getHostName() const { return mHostName; }
    const std::string& getIPAddress() const { return mIPAddress; }
    unsigned getPortNumber() const { return mPortNumber; }

  private:
    unsigned mPortNumber;
    std::string mIPAddress;
    std::string mHostName;
};

}  // namespace Socket
}  // namespace PACC
