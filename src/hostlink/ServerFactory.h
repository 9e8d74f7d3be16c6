// Factories of the VAS and MU links: each call builds a new link from the utility INI, with
// its own cipher manager holding the unwrapped working key. The caller owns the result.
#pragma once

#include <memory>

#include "hostlink/MuServer.h"
#include "hostlink/VasServer.h"
#include "log/ILogger.h"

namespace Utility {

// The VAS link from the gift keys (PORT3/IP3, PORT4/IP4, RUPP_GIFT, MERCHANT_SERVER_GIFT,
// ENC_KEY_GIFT, ENCRYPTION_ALGO_GIFT, each else its general key), logging to logger.
// Raises std::runtime_error "CONFIG (MU) NON INIZIALIZZATA" before the utility INI was read,
// "ErroreChiave" for a working key that does not unwrap, "ALGORITMO DI CIFRATURA NON
// SUPPORTATO" for an algorithm other than "TDES"; nothing is left behind then.
Server::Vas* getVas(std::shared_ptr<Log::ILogger> logger);
// The same, logging to the HOST log.
Server::Vas* getVas();

// The MU link from the MU keys (PORT1/IP1, PORT2/IP2, RUPP, MERCHANT_SERVER, ENC_KEY,
// ENCRYPTION_ALGO), with the same failures.
Server::Mu* getMu(std::shared_ptr<Log::ILogger> logger);
Server::Mu* getMu();

}  // namespace Utility
