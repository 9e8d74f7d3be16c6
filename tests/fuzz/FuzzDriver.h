// The terminal driver of the kelsid fuzz targets that need one: made once per process in the
// target's working directory, its PIN pad log lines dropped, after the target's own settings.
#pragma once

#include <memory>

#include "fuzz/FuzzHome.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/setup/KelsidLogs.h"

namespace fuzzsupport {

// prepare (when given) sets what the target needs before the driver is made; it runs once, on
// the first call.
inline Port232& quietDriver(void (*prepare)() = nullptr) {
    static Port232* instance = [prepare] {
        home();
        Log::Pinpad::replace(std::make_shared<DiscardLogger>());
        if (prepare != nullptr) prepare();
        return new Port232();
    }();
    return *instance;
}

}  // namespace fuzzsupport
