// Test working directory and small file helpers shared by all tests.
#include "support/test_home.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/WorkDir.h"

namespace fs = std::filesystem;

namespace testsupport {

std::string home() {
    return WorkDir::path();
}

// Creating the directory first, with its error ignored, lets a missing directory be made and an
// existing one pass; the directory itself stays and only its entries are removed, each error
// ignored too, though the iterator throws if the directory cannot be opened.
void resetHome() {
    const fs::path dir(home());
    std::error_code ec;
    fs::create_directories(dir, ec);
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path(), ec);
}

std::string homeFile(const std::string& name) {
    return home() + "/" + name;
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out << content;
}

// A file that is missing or cannot be read gives an empty string rather than an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool fileExists(const std::string& path) {
    return fs::exists(path);
}

// The path is fixed when this unit is compiled.
std::string buildDir() {
    return PELVORIA_BUILD_DIR;
}

}  // namespace testsupport
