// Fuzz targets' shared support: the private working directory and its files.
#include "fuzz/FuzzHome.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/WorkDir.h"
#include "config/Ranghi.h"

namespace fuzzsupport {

namespace {

constexpr char kPattern[] = "/tmp/pv-fuzz-XXXXXX";

[[noreturn]] void giveUp(const char* why, const std::string& what) {
    std::fprintf(stderr, "fuzz working directory: %s %s\n", why, what.c_str());
    std::abort();
}

// Made on first use; removed when the process ends normally.
class Home {
  public:
    Home() {
        char pattern[sizeof kPattern];
        std::snprintf(pattern, sizeof pattern, "%s", kPattern);
        if (::mkdtemp(pattern) == nullptr) giveUp("cannot make", pattern);
        dir = pattern;
        if (!WorkDir::setForTests(dir.c_str())) giveUp("cannot use", dir);
    }
    ~Home() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;

    std::string dir;
};

}  // namespace

const std::string& home() {
    static const Home made;
    return made.dir;
}

std::string writeHomeFile(const char* name, const std::uint8_t* data, std::size_t size) {
    std::string path = home() + "/" + name;
    // A new file each time: rewriting one in place makes the file system flush it on close.
    std::remove(path.c_str());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) giveUp("cannot write", path);
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) giveUp("cannot write", path);
    return path;
}

namespace {
constexpr int kCompanyCodeSize = 3;
constexpr const char* kCards[] = {"PB",   "4000001234567899",    "0000412345", "5",
                                  "1234", "12345678901234567890"};
constexpr const char* kTerminals[] = {"", "T1"};
}  // namespace

void lookUpCardRanges(const std::string& path) {
    if (Pos::Ranghi::caricaFile(path.c_str(), false) == 0) return;
    for (const char* card : kCards) {
        for (const char* terminal : kTerminals) {
            char code[kCompanyCodeSize] = {};
            Pos::Ranghi::GetCompagnia(code, card, terminal);
        }
    }
}

}  // namespace fuzzsupport
