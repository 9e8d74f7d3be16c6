// A working directory of its own for each test process: made under the test root at start-up,
// pointed to for the whole core (WorkDir), owned while the process lives (support/owned_dir.h)
// and removed when it ends. Linked into every test binary that does not share the build-time
// working directory.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/WorkDir.h"
#include "support/owned_dir.h"

namespace {

// The directory a test process passes on to the processes it starts (a death test runs the
// binary again): they work in it too, and leave its removal to the process that made it.
constexpr char INHERITED_VARIABLE[] = "PELVORIA_TEST_OWN_HOME";
constexpr char NAME_PATTERN[] = "/XXXXXX";

[[noreturn]] void giveUp(const std::string& why) {
    std::fprintf(stderr, "test working directory: %s\n", why.c_str());
    std::_Exit(EXIT_FAILURE);
}

class OwnHome {
  public:
    OwnHome() {
        const char* inherited = std::getenv(INHERITED_VARIABLE);
        std::error_code ec;
        if (inherited != nullptr && std::filesystem::is_directory(inherited, ec)) {
            use(inherited);
            return;
        }
        std::filesystem::create_directories(PELVORIA_TEST_RUN_DIR, ec);
        std::string pattern = std::string(PELVORIA_TEST_RUN_DIR) + NAME_PATTERN;
        if (pattern.size() > WorkDir::MAX_LENGTH) giveUp(pattern + " would be too long");
        if (!testsupport::makeOwnedDir(pattern.data())) giveUp("cannot make one in " + pattern);
        mDir = pattern;
        mOwner = ::getpid();
        use(mDir);
        ::setenv(INHERITED_VARIABLE, mDir.c_str(), 1);
    }

    // A forked child that ends leaves the directory to its parent.
    ~OwnHome() {
        if (mOwner != ::getpid()) return;
        std::error_code ec;
        std::filesystem::remove_all(mDir, ec);
    }

    OwnHome(const OwnHome&) = delete;
    OwnHome& operator=(const OwnHome&) = delete;

  private:
    static void use(const std::string& dir) {
        if (!WorkDir::setForTests(dir.c_str())) giveUp(dir + " is too long");
    }

    std::string mDir;
    pid_t mOwner = -1;
};

// Made before main() starts, so before any test or thread reads the working directory.
const OwnHome gOwnHome;

}  // namespace
