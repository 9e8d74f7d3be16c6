// Link to the VAS host: its texts on the shared frame link.
#include "hostlink/VasServer.h"

namespace Server {

namespace {

const char LIB_VERSION[] = "1.0.0.0";
const char TAG[] = "[VasServer]";

const FrameLinkTexts kVasTexts = {
    TAG,
    LIB_VERSION,
    "VAS",
    true,
    "Connesso con server VAS",
    "Errore connect VAS: Socket ErrCode:",
    "Errore connect VAS:Timeout:",
};

}  // namespace

Vas::Vas(int port, const std::string& ip, int backupPort, const std::string& backupIp,
         int connectTimeoutMs, int receiveWaitS, const std::string& rupp,
         const std::string& merchant, const std::string& algorithm,
         my_unique_ptr<Crypto::Manager> crypto, std::shared_ptr<Log::ILogger> logger)
    : FrameLink(kVasTexts, port, ip, backupPort, backupIp, connectTimeoutMs, receiveWaitS, rupp,
                merchant, algorithm, crypto, std::move(logger)) {}

}  // namespace Server
