// Builds the SSA notification link from the payment INI.
#include "hostlink/SsaFactory.h"

#include <string>

#include "base/UtilityText.h"
#include "config/IniDidazizo.h"
#include "log/HostLogger.h"

namespace Utility {

Server::Ssa* getSsa(std::shared_ptr<Log::ILogger> logger) {
    // Every setting is read before the link is allocated, so a configuration error leaves nothing
    // to free.
    const std::string digits = getLibVersionOnlyDigits();
    const int port = Ini::Didazizo::getIniValue<int>("PORTASSASERVER");
    const std::string ip = Ini::Didazizo::getIniValue<std::string>("IPSSASERVER");
    // The caller owns the returned link and must delete it.
    return new Server::Ssa(port, ip, digits, std::move(logger));
}

Server::Ssa* getSsa() {
    return getSsa(Log::Host::getLogger());
}

}  // namespace Utility
