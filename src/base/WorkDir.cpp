// The working directory: the build-time one, or the one a test chose for its process.
#include "base/WorkDir.h"

#include <cstring>

#include "base/BoundedCopy.h"
#include "pelvoria_config.h"

namespace WorkDir {

namespace {
char gDir[MAX_LENGTH + 1] = PELVORIA_HOME_DIR;
}  // namespace

const char* path() {
    return gDir;
}

std::string file(const char* name) {
    return std::string(gDir) + "/" + name;
}

bool setForTests(const char* dir) {
    if (dir == nullptr) return false;
    const std::size_t len = strnlen(dir, MAX_LENGTH + 1);
    if (len == 0 || len > MAX_LENGTH) return false;
    copyBounded(gDir, sizeof gDir, dir, len);
    return true;
}

}  // namespace WorkDir
