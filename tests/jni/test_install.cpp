// cmake --install puts the six deliverables into a working directory, and the servers start
// from there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/test_home.h"

namespace {

// Fixed ports the installed servers must bind; startOnOwnPort gives a null pointer when the server
// did not take its port.
constexpr unsigned kVantorPort = 30101;
constexpr unsigned kKelsidPort = 30000;
constexpr double kInstallSeconds = 120.0;

class Install : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array;
        // it returns null on failure, which stops SetUp.
        char pattern[] = "/tmp/pl-install-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        target = pattern;
        // The reset comes before the copies because copy_file without overwrite fails when the
        // file already exists.
        testsupport::resetHome();
        for (const char* ini : {"EMV_didazizo.ini", "QX7_MU_ricariche.ini"})
            std::filesystem::copy_file(std::string(PELVORIA_SOURCE_DIR) + "/sample/" + ini,
                                       testsupport::homeFile(ini));
    }
    void TearDown() override {
        // Only servers that started are stopped; either pointer stays null when the test failed
        // before starting it or its start failed.
        for (auto* server : {&vantor, &kelsid})
            if (*server) (*server)->stop();
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(target, ignored);
        testsupport::resetHome();
    }

    std::string target;
    std::unique_ptr<testsupport::ChildProcess> vantor;
    std::unique_ptr<testsupport::ChildProcess> kelsid;
};

TEST_F(Install, TheSixDeliverablesLandInTheWorkingDirectoryAndTheServersStartFromThere) {
    const testsupport::Finished install = testsupport::runToEnd(
        PELVORIA_CMAKE, {"--install", testsupport::buildDir(), "--prefix", target},
        kInstallSeconds);
    ASSERT_TRUE(install.ended);
    // The streamed output and error text of cmake show why the install failed.
    ASSERT_EQ(install.exitStatus, 0) << install.out << install.err;
    // EXPECT rather than ASSERT, so every missing file is reported and both servers are still
    // tried.
    for (const char* file : {"vantor", "kelsid", "libvantor.so", "libkelsid.so", "libvantor-jni.so",
                             "libkelsid-jni.so"})
        EXPECT_TRUE(std::filesystem::is_regular_file(target + "/" + file)) << file;

    vantor = testsupport::startOnOwnPort(target + "/vantor", kVantorPort);
    EXPECT_TRUE(vantor) << "the installed vantor did not take port " << kVantorPort;
    kelsid = testsupport::startOnOwnPort(target + "/kelsid", kKelsidPort);
    EXPECT_TRUE(kelsid) << "the installed kelsid did not take port " << kKelsidPort;
}

}  // namespace
