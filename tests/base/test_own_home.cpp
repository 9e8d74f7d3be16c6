// Each test process works in a directory of its own: made at start-up under the test root,
// shared with the processes it starts, removed by the process that made it when it ends.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/WorkDir.h"
#include "pelvoria_config.h"
#include "support/child_process.h"
#include "support/test_home.h"

namespace {

// Run with this one argument, the binary prints its working directory and ends.
constexpr char PRINT_HOME[] = "--print-home";
// Makes a started process take a directory of its own instead of the test's.
constexpr char FRESH_HOME[] = "PELVORIA_TEST_OWN_HOME=";
constexpr double END_SECONDS = 20.0;

using testsupport::selfPath;

// The working directory of another run of this binary, after that run ended.
std::string homeOfAnotherRun(const std::vector<std::string>& extraEnv) {
    testsupport::ChildProcess child(selfPath(), {PRINT_HOME}, extraEnv);
    EXPECT_TRUE(child.waitExit(END_SECONDS));
    EXPECT_EQ(child.exitStatus(), 0) << child.err();
    return child.out();
}

}  // namespace

TEST(OwnHome, IsADirectoryOfItsOwnBesideTheSharedOne) {
    namespace fs = std::filesystem;
    const std::string home = testsupport::home();
    EXPECT_NE(home, PELVORIA_HOME_DIR);
    EXPECT_EQ(home, WorkDir::path());
    EXPECT_LE(home.size(), WorkDir::MAX_LENGTH);
    EXPECT_TRUE(fs::is_directory(home));
    EXPECT_EQ(fs::path(home).parent_path(), fs::path(PELVORIA_HOME_DIR).parent_path() / "run");
}

TEST(OwnHome, AnotherTestProcessGetsAnotherOneAndRemovesItAtItsEnd) {
    const std::string other = homeOfAnotherRun({FRESH_HOME});
    ASSERT_FALSE(other.empty());
    EXPECT_NE(other, testsupport::home());
    EXPECT_FALSE(testsupport::fileExists(other));
    EXPECT_TRUE(testsupport::fileExists(testsupport::home()));
}

TEST(OwnHome, AProcessTheTestStartsWorksInItAndLeavesIt) {
    EXPECT_EQ(homeOfAnotherRun({}), testsupport::home());
    EXPECT_TRUE(testsupport::fileExists(testsupport::home()));
}

TEST(OwnHome, AForkedChildThatEndsLeavesItInPlace) {
    testsupport::writeFile(testsupport::homeFile("kept.txt"), "kept");
    const pid_t child = ::fork();
    if (child == 0) std::exit(0);  // runs the destructors of the static objects
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(testsupport::readFile(testsupport::homeFile("kept.txt")), "kept");
}

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], PRINT_HOME) == 0) {
        std::printf("%s", testsupport::home().c_str());
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
