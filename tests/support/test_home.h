// Test working directory and small file helpers shared by all tests.
#pragma once

#include <string>

namespace testsupport {

// The working directory the programs were built with (short, under /tmp in test builds).
std::string home();

// Empties the working directory (creating it when missing).
void resetHome();

// Path of a file in the working directory.
std::string homeFile(const std::string& name);

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

// Top of the build tree, where the deliverables are.
std::string buildDir();

}  // namespace testsupport
