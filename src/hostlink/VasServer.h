// Link to the VAS host: enciphered ';' frames, primary then backup address.
#pragma once

#include "hostlink/FrameLink.h"

namespace Server {

class Vas : public FrameLink {
  public:
    // Port, IP text, backup port, backup IP text, connect time-out (ms), receive wait (s),
    // RUPP, merchant code, algorithm name, cipher manager, logger. Throws std::runtime_error
    // "ALGORITMO DI CIFRATURA NON SUPPORTATO" when the algorithm name is not "TDES".
    Vas(int linkPort, const std::string& linkIp, int linkBackupPort,
        const std::string& linkBackupIp, int linkConnectTimeoutMs, int linkReceiveWaitS,
        const std::string& linkRupp, const std::string& linkMerchant,
        const std::string& linkAlgorithm, my_unique_ptr<Crypto::Manager> linkCrypto,
        std::shared_ptr<Log::ILogger> linkLogger);
};

}  // namespace Server
