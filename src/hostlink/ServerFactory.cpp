// Factories of the VAS and MU links from the utility INI.
#include "hostlink/ServerFactory.h"

#include "base/SmartPtr.h"
#include "config/IniRicariche.h"
#include "crypto/CryptoManager.h"
#include "crypto/KeyMaterial.h"
#include "log/HostLogger.h"

namespace Utility {

namespace {

// The working key unwrapped under the master pair, for a link without chaining.
my_unique_ptr<Crypto::Manager> linkCipher(const std::string& encKeyHex) {
    // Each call builds a fresh manager, so no two links ever share one; the unique pointer frees
    // it if a later step throws before the link takes it.
    return my_unique_ptr<Crypto::Manager>(
        new Crypto::Manager(encKeyHex, KeyMaterial::SKEY1, KeyMaterial::SKEY2, false));
}

}  // namespace

// The cipher is built before any address is read, so a working key that does not unwrap fails
// before the other settings are touched.
Server::Vas* getVas(std::shared_ptr<Log::ILogger> logger) {
    using Ini::Ricariche;
    my_unique_ptr<Crypto::Manager> crypto = linkCipher(Ricariche::getEncKeyGift());
    int port = Ricariche::getPortVas();
    std::string ip = Ricariche::getIpVas();
    int backupPort = Ricariche::getPortVasBackup();
    std::string backupIp = Ricariche::getIpVasBackup();
    // The VAS and MU links read the same two TCP timeouts, so changing either affects both links.
    int connectTimeoutMs = Ricariche::getTcpTmo();
    int receiveWaitS = Ricariche::getTcpRcvTmo();
    std::string rupp = Ricariche::getRuppGift();
    std::string merchant = Ricariche::getMerchantGift();
    std::string algorithm = Ricariche::getEncAlgoGift();
    return new Server::Vas(port, ip, backupPort, backupIp, connectTimeoutMs, receiveWaitS, rupp,
                           merchant, algorithm, crypto, std::move(logger));
}

// Uses the HOST logger, so a caller that needs another log must use the overload that takes one.
Server::Vas* getVas() {
    return getVas(Log::Host::getLogger());
}

Server::Mu* getMu(std::shared_ptr<Log::ILogger> logger) {
    using Ini::Ricariche;
    // It differs from getVas only in the keys it reads: ENC_KEY here, ENC_KEY_GIFT there.
    my_unique_ptr<Crypto::Manager> crypto = linkCipher(Ricariche::getEncKey());
    int port = Ricariche::getPortMu();
    std::string ip = Ricariche::getIpMu();
    int backupPort = Ricariche::getPortMuBackup();
    std::string backupIp = Ricariche::getIpMuBackup();
    int connectTimeoutMs = Ricariche::getTcpTmo();
    int receiveWaitS = Ricariche::getTcpRcvTmo();
    std::string rupp = Ricariche::getRupp();
    std::string merchant = Ricariche::getMerchant();
    std::string algorithm = Ricariche::getEncAlgo();
    return new Server::Mu(port, ip, backupPort, backupIp, connectTimeoutMs, receiveWaitS, rupp,
                          merchant, algorithm, crypto, std::move(logger));
}

Server::Mu* getMu() {
    return getMu(Log::Host::getLogger());
}

}  // namespace Utility
