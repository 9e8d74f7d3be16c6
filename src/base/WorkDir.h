// The working directory of the system: every file name of the working directory is built on it.
#pragma once

#include <cstddef>
#include <string>

namespace WorkDir {

// Longest directory accepted: file names are built on it into 100-character buffers.
constexpr std::size_t MAX_LENGTH = 59;

// The working directory, without a trailing slash: the build-time PELVORIA_HOME unless a test
// pointed it elsewhere.
const char* path();

// name in the working directory: path() + "/" + name.
std::string file(const char* name);

// For tests only, before any other thread runs: the working directory is dir from now on.
// False, with nothing changed, when dir is missing, empty or longer than MAX_LENGTH.
bool setForTests(const char* dir);

}  // namespace WorkDir
