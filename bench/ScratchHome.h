// The working directory of a benchmark run: made under /tmp and pointed to for the whole of the
// program's code before any thread starts; removed at the end.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/WorkDir.h"

namespace bench {

class ScratchHome {
  public:
    explicit ScratchHome(const char* prefix) {
        std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
        if (::mkdtemp(&pattern[0]) != nullptr && WorkDir::setForTests(pattern.c_str()))
            path_ = pattern;
    }
    ~ScratchHome() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The main of a benchmark that runs a count of payments (argv[1], default defaultCount) in a
// scratch working directory named after prefix: 2 on a bad count, 1 when the directory cannot
// be made or run throws, else run's result.
inline int runPayments(int argc, char** argv, int defaultCount, const char* prefix,
                       int (*run)(int)) {
    const int count = argc > 1 ? std::atoi(argv[1]) : defaultCount;
    if (count <= 0) {
        std::fprintf(stderr, "usage: %s [payments, default %d]\n", argv[0], defaultCount);
        return 2;
    }
    const ScratchHome home(prefix);
    if (home.path().empty()) {
        std::fprintf(stderr, "no scratch working directory under /tmp\n");
        return 1;
    }
    try {
        return run(count);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: unknown exception\n", argv[0]);
    }
    return 1;
}

}  // namespace bench
