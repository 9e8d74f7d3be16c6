// Builds the SSA notification link from the payment INI.
#pragma once

#include <memory>

#include "hostlink/SsaServer.h"
#include "log/ILogger.h"

namespace Utility {

// A new SSA link (owned by the caller) to IPSSASERVER:PORTASSASERVER of the payment INI, with
// the program's version digits, writing to the given logger. Configuration errors propagate.
Server::Ssa* getSsa(std::shared_ptr<Log::ILogger> logger);
// The same writing to the HOST log.
Server::Ssa* getSsa();

}  // namespace Utility
