// The terminal driver of the kelsid fuzz targets that need one: made once per process, its PIN
// pad log lines dropped.
#pragma once

#include <memory>

#include "fuzz/FuzzHome.h"
#include "kelsid/KelsidLogs.h"
#include "kelsid/Port232.h"

namespace fuzzsupport {

inline Port232& quietDriver() {
    static Port232* instance = [] {
        Log::Pinpad::replace(std::make_shared<DiscardLogger>());
        return new Port232();
    }();
    return *instance;
}

}  // namespace fuzzsupport
