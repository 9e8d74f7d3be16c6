// Test working directory and small file helpers shared by all tests.
#pragma once

#include <string>

namespace testsupport {

// The working directory of this test process: one of its own under the test root (made at
// start-up, removed when the process ends; support/own_home.cpp), or the build-time one of the
// programs in a binary that shares it (SHARED_HOME in pelvoria_add_test). Short either way.
std::string home();

// Empties the working directory (creating it when missing).
void resetHome();

// Path of a file in the working directory.
std::string homeFile(const std::string& name);

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

// Milliseconds a test's own read or write of the working directory's database waits while a
// program under test writes it.
constexpr int kDbBusyMs = 10000;

// Top of the build tree, where the deliverables are.
std::string buildDir();

}  // namespace testsupport
