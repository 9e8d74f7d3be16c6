// Link to the MU host: its texts on the shared frame link.
#include "hostlink/MuServer.h"

namespace Server {

namespace {

const char LIB_VERSION[] = "1.0.0.0";
const char TAG[] = "[MuServer]";

const FrameLinkTexts kMuTexts = {
    TAG,
    LIB_VERSION,
    "MU",
    false,
    "Connesso con server Mu",
    "Errore connect Mu: Socket ErrCode:",
    "Errore connect Mu:Timeout:",
};

}  // namespace

Mu::Mu(int port, const std::string& ip, int backupPort, const std::string& backupIp,
       int connectTimeoutMs, int receiveWaitS, const std::string& rupp, const std::string& merchant,
       const std::string& algorithm, my_unique_ptr<Crypto::Manager> crypto,
       std::shared_ptr<Log::ILogger> logger)
    : FrameLink(kMuTexts, port, ip, backupPort, backupIp, connectTimeoutMs, receiveWaitS, rupp,
                merchant, algorithm, crypto, std::move(logger)) {}

}  // namespace Server
