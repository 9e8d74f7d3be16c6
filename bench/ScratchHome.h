// The working directory of a benchmark run: made under /tmp and pointed to for the whole of the
// program's code before any thread starts; removed at the end.
#pragma once

#include <stdlib.h>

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

}  // namespace bench
