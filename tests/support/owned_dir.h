// A directory under the test root that the process making it owns while it lives: a lock held
// through a descriptor that only the process's end closes tells scripts/test.sh which of the
// directories under run/ still belong to a living test and which a killed test left behind.
#pragma once

namespace testsupport {

// Makes a directory from pattern (a path ending in XXXXXX, which receives the name) and takes
// its lock for the rest of the process (and of its forks). False, with errno, when it cannot.
// No exception, no allocation: it runs before main().
bool makeOwnedDir(char* pattern);

}  // namespace testsupport
