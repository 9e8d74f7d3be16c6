// libvantor-jni's exported data, its day log and character conversions under their plain names,
// and the wrappers that bind libvantor's entries for one call each.
#include "jni/vantor/VantorBridge.h"

#include <cstring>

#include "jni/common/JavaText.h"
#include "pelvoria_config.h"

namespace {
constexpr std::size_t kPathSize = 150;
constexpr std::size_t kLibraryNameSize = 25;
constexpr std::size_t kVersionSize = 10;
constexpr std::size_t kVersionPieceSize = 20;
constexpr std::size_t kCopyLogSize = 250;
}  // namespace

extern "C" {
PELVORIA_BRIDGE_EXPORT char pathJNI[kPathSize] = PELVORIA_HOME_DIR;
PELVORIA_BRIDGE_EXPORT char LIB_RICARICA[kLibraryNameSize] = "libvantor.so";
PELVORIA_BRIDGE_EXPORT char versione[kVersionSize] = "2.0.2.4";
}

namespace bridge {
// Holds the arrays' addresses, not copies, so changes to their contents show through every use of
// the profile.
const BridgeProfile kVantorBridge = {pathJNI, LIB_RICARICA, versione, "_MU_libJNI.txt",
                                     kVersionPieceSize};
}

PELVORIA_DEFINE_BRIDGE_LOG_AND_CONVERSION(bridge::kVantorBridge)

int convertCharArrayToJCharArray(JNIEnv* env, const char* text, jcharArray array) {
    const jsize length = bridge::arrayLength(env, array);
    // A null text counts as zero characters, so it passes any array and copies nothing.
    const jsize n = text == nullptr ? 0 : static_cast<jsize>(std::strlen(text));
    bridge::appendLogf(bridge::kVantorBridge, kCopyLogSize,
                       "Copying %d chars into jcharArray of length %d", n, length);
    // No room is needed for a terminator. "ERR" fits an array of 3, but an array of 2 gets -1 with
    // nothing written.
    if (length < n) {
        bridge::appendLog(bridge::kVantorBridge, "Not enough space!");
        return -1;
    }
    bridge::copyBack(env, array, text, static_cast<std::size_t>(n), n);
    return 0;
}

#define PELVORIA_VANTOR_WRAPPER(wrapper, entry, pointer, params, args) \
    PELVORIA_DEFINE_WRAPPER(bridge::kVantorBridge, wrapper, entry, pointer, params, args)
// The same wrapper table expands to definitions here and to declarations in VantorBridge.h, so the
// two follow one list.
PELVORIA_VANTOR_WRAPPERS(PELVORIA_VANTOR_WRAPPER)
