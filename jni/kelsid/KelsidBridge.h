// libkelsid-jni: its identity (working directory, libkelsid's file name, version, day log) and
// its wrappers, one per libkelsid entry it binds.
#pragma once

#include "jni/common/BridgeRuntime.h"
#include "jni/kelsid/KelsidWrapperTable.h"

namespace bridge {
extern const BridgeProfile kKelsidBridge;
}

#define PELVORIA_DECLARE_KELSID_WRAPPER(wrapper, entry, pointer, params, args) \
    extern "C" PELVORIA_BRIDGE_EXPORT int wrapper params;
PELVORIA_KELSID_WRAPPERS(PELVORIA_DECLARE_KELSID_WRAPPER)
#undef PELVORIA_DECLARE_KELSID_WRAPPER
