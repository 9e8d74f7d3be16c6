// libkelsid-jni's exported data, its day log and character conversion under their plain names,
// and the wrappers that bind libkelsid's entries for one call each.
#include "jni/kelsid/KelsidBridge.h"

#include <jni.h>

#include "jni/common/JavaText.h"
#include "pelvoria_config.h"

namespace {
constexpr std::size_t kPathSize = 150;
constexpr std::size_t kLibraryNameSize = 30;
constexpr std::size_t kVersionSize = 10;
constexpr std::size_t kVersionPieceSize = 16;
}  // namespace

extern "C" {
PELVORIA_BRIDGE_EXPORT char pathJNI[kPathSize] = PELVORIA_HOME_DIR;
PELVORIA_BRIDGE_EXPORT char LIB_EMV[kLibraryNameSize] = "libkelsid.so";
PELVORIA_BRIDGE_EXPORT char versione[kVersionSize] = "2.0.2.4";
}

namespace bridge {
const BridgeProfile kKelsidBridge = {pathJNI, LIB_EMV, versione, "_EMV_libJNI.txt",
                                     kVersionPieceSize};
}

PELVORIA_DEFINE_BRIDGE_LOG_AND_CONVERSION(bridge::kKelsidBridge)

#define PELVORIA_KELSID_WRAPPER(wrapper, entry, pointer, params, args) \
    PELVORIA_DEFINE_WRAPPER(bridge::kKelsidBridge, wrapper, entry, pointer, params, args)
PELVORIA_KELSID_WRAPPERS(PELVORIA_KELSID_WRAPPER)
