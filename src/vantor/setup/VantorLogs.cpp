// Log files of vantor: HOST and LIB day files in the working directory.
#include "vantor/setup/VantorLogs.h"

#include "log/HostLogger.h"
#include "log/LibLogger.h"
#include "log/LogSetup.h"
#include "vantor/setup/VantorConstants.h"

namespace Utility {

namespace {
constexpr char APP_NAME_HEAD[] = "MU_";
constexpr char HOST_TAG[] = "HOST";
constexpr char LIB_TAG[] = "LIB";
constexpr char HOST_LOG_SUFFIX[] = "_hostRIC_debug_log.txt";
constexpr char LIB_LOG_SUFFIX[] = "_libRIC_debug_log.txt";
}  // namespace

void SetupLoggers(const std::string& dir) {
    Log::openDayLogs(dir, std::string(APP_NAME_HEAD) + VANTOR_VERSION,
                     {{&Log::Host::initialize, HOST_TAG, HOST_LOG_SUFFIX},
                      {&Log::Lib::initialize, LIB_TAG, LIB_LOG_SUFFIX}});
}

}  // namespace Utility
