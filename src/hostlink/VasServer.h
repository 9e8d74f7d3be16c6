// Link to the VAS host: enciphered ';' frames, primary then backup address.
#pragma once

#include "hostlink/FrameLink.h"

namespace Server {

class Vas : public FrameLink {
  public:
    // Port, IP text, backup port, backup IP text, connect time-out (ms), receive wait (s),
    // RUPP, merchant code, algorithm name, cipher manager, logger. Throws std::runtime_error
    // "ALGORITMO DI CIFRATURA NON SUPPORTATO" when the algorithm name is not "TDES".
    Vas(int port, const std::string& ip, int backupPort, const std::string& backupIp,
        int connectTimeoutMs, int receiveWaitS, const std::string& rupp,
        const std::string& merchant, const std::string& algorithm,
        my_unique_ptr<Crypto::Manager> crypto, std::shared_ptr<Log::ILogger> logger);
};

}  // namespace Server
