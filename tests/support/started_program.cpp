// Path of a program of the build that a test starts, compiled once per program into the object
// library such a test links (pelvoria_test_starts in tests/CMakeLists.txt): a test that takes the
// path without declaring the program fails to link, so none can run a program older than its
// sources.
#include "support/child_process.h"

namespace testsupport {

#ifdef PELVORIA_VANTOR_FILE
std::string vantorPath() {
    return PELVORIA_VANTOR_FILE;
}
#endif

#ifdef PELVORIA_KELSID_FILE
std::string kelsidPath() {
    return PELVORIA_KELSID_FILE;
}
#endif

}  // namespace testsupport
