// libvantor-jni: its identity (working directory, libvantor's file name, version, day log), its
// wrappers, one per libvantor entry it binds, and the output conversion its natives share.
#pragma once

#include <jni.h>

#include "jni/common/BridgeRuntime.h"
#include "jni/vantor/VantorWrapperTable.h"

namespace bridge {
extern const BridgeProfile kVantorBridge;
}

#define PELVORIA_DECLARE_VANTOR_WRAPPER(wrapper, entry, pointer, params, args) \
    extern "C" PELVORIA_BRIDGE_EXPORT int wrapper params;
PELVORIA_VANTOR_WRAPPERS(PELVORIA_DECLARE_VANTOR_WRAPPER)
#undef PELVORIA_DECLARE_VANTOR_WRAPPER

// Writes text into the start of array: 0, or -1 with the array unchanged when it is too short.
extern "C" PELVORIA_BRIDGE_EXPORT int convertCharArrayToJCharArray(JNIEnv* env, const char* text,
                                                                   jcharArray array);
