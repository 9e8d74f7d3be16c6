// Log files of kelsid: LIB and PIN pad day files in the working directory.
#include "kelsid/setup/KelsidLogs.h"

#include "base/Version.h"
#include "log/LogSetup.h"

namespace Utility {

namespace {
constexpr char APP_NAME_HEAD[] = "EMV_";
constexpr char LIB_TAG[] = "LIB";
constexpr char PINPAD_TAG[] = "HOST";
constexpr char LIB_LOG_SUFFIX[] = "_lib.log";
constexpr char PINPAD_LOG_SUFFIX[] = "_pinpad.log";
}  // namespace

void SetupLoggers(const std::string& dir) {
    Log::openDayLogs(dir, std::string(APP_NAME_HEAD) + VER_TXT,
                     {{&Log::Lib::initialize, LIB_TAG, LIB_LOG_SUFFIX},
                      {&Log::Pinpad::initialize, PINPAD_TAG, PINPAD_LOG_SUFFIX}});
}

}  // namespace Utility
