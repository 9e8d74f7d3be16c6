// Link to the VAS host: its texts on the shared frame link.
#include "hostlink/VasServer.h"

namespace Server {

namespace {

const char LIB_VERSION[] = "1.0.0.0";
const char TAG[] = "[VasServer]";

// Hands FrameLink the texts of this link, in order: its log tag, library version, the link's name,
// a flag, and the messages for a connection made, a socket error and a connect time-out.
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

// Vas adds nothing of its own but kVasTexts, and every argument goes on to FrameLink in the same
// order.
Vas::Vas(int linkPort, const std::string& linkIp, int linkBackupPort,
         const std::string& linkBackupIp, int linkConnectTimeoutMs, int linkReceiveWaitS,
         const std::string& linkRupp, const std::string& linkMerchant,
         const std::string& linkAlgorithm, my_unique_ptr<Crypto::Manager> linkCrypto,
         std::shared_ptr<Log::ILogger> linkLogger)
    : FrameLink(kVasTexts, linkPort, linkIp, linkBackupPort, linkBackupIp, linkConnectTimeoutMs,
                linkReceiveWaitS, linkRupp, linkMerchant, linkAlgorithm, linkCrypto,
                std::move(linkLogger)) {}

}  // namespace Server
