// Link to the MU host: its texts on the shared frame link.
#include "hostlink/MuServer.h"

namespace Server {

namespace {

// Version text handed to FrameLink through kMuTexts.
const char LIB_VERSION[] = "1.0.0.0";
const char TAG[] = "[MuServer]";

// The fixed texts FrameLink uses for this link: log tag, version, host label, a flag, then the
// connect-success, socket-error and timeout messages, in FrameLink's field order.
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

// Everything is passed through to FrameLink with kMuTexts; Mu adds no behavior, and only the
// logger is moved.
Mu::Mu(int linkPort, const std::string& linkIp, int linkBackupPort, const std::string& linkBackupIp,
       int linkConnectTimeoutMs, int linkReceiveWaitS, const std::string& linkRupp,
       const std::string& linkMerchant, const std::string& linkAlgorithm,
       my_unique_ptr<Crypto::Manager> linkCrypto, std::shared_ptr<Log::ILogger> linkLogger)
    : FrameLink(kMuTexts, linkPort, linkIp, linkBackupPort, linkBackupIp, linkConnectTimeoutMs,
                linkReceiveWaitS, linkRupp, linkMerchant, linkAlgorithm, linkCrypto,
                std::move(linkLogger)) {}

}  // namespace Server
