// A Java till's thread with little stack left calls every native of both bridges, each loading
// the real client library from the working directory: the virtual machine must raise
// StackOverflowError or return the native's result, never die. With no server listening the
// libraries go through their whole call (working buffers, log lines, the failed exchange and its
// report) and return 1009.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/test_home.h"

namespace {

constexpr double kJavaSeconds = 240.0;
constexpr char kClassPrefix[] = "torvinek.pelvoria.nativeInterface.";

struct Bridge {
    const char* bridge;
    const char* classes;
    std::vector<std::string> javaClasses;
};

class JniLittleStack : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::resetHome();
        // DEBUG=Y: every log line of the libraries and of their sockets is written too.
        testsupport::writeFile(testsupport::homeFile("EMV_didazizo.ini"), "DEBUG=Y\n");
        testsupport::writeFile(testsupport::homeFile("QX7_MU_ricariche.ini"),
                               "DEBUG=Y\nCOD_EAN_MAPPING=0\n");
        for (const char* library : {"libvantor.so", "libkelsid.so"}) {
            std::filesystem::copy_file(testsupport::buildDir() + "/" + library,
                                       testsupport::homeFile(library),
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
    void TearDown() override { testsupport::resetHome(); }

    // Runs LittleStack over the bridge's classes: the line of each native, in order (its
    // standard error: the libraries write to the standard output).
    std::vector<std::string> run(const Bridge& b) {
        std::vector<std::string> args = {"-Dsun.reflect.inflationThreshold=2147483647", "-cp",
                                         b.classes, "bridgecheck.LittleStack",
                                         testsupport::buildDir() + "/" + b.bridge};
        for (const std::string& c : b.javaClasses) args.push_back(kClassPrefix + c);
        testsupport::ChildProcess java(PELVORIA_JAVA, args);
        EXPECT_TRUE(java.waitExit(kJavaSeconds)) << b.bridge << java.out() << java.err();
        EXPECT_EQ(java.exitStatus(), 0) << b.bridge << ": the virtual machine died\n"
                                        << java.out() << java.err();
        std::vector<std::string> lines;
        std::istringstream out(java.err());
        for (std::string line; std::getline(out, line);) lines.push_back(line);
        return lines;
    }
};

// Each native ends with an integer result: its own or the library's, never "no outcome" (the
// thread died) nor an exception other than an overflow.
void expectEveryNativeAnswered(const std::vector<std::string>& lines, int natives) {
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "natives " + std::to_string(natives));
    const std::regex answered(R"(\w+\.\w+ -?\d+)");
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], answered)) << lines[i];
}

TEST_F(JniLittleStack, EveryNativeOfBothBridgesOverflowsCleanlyOrAnswers) {
    const Bridge vantor{"libvantor-jni.so",
                        PELVORIA_JNI_VANTOR_CLASSES,
                        {"LibPelvoriaRicariche", "LibPelvoriaGiftCard", "LibPelvoria"}};
    const Bridge kelsid{"libkelsid-jni.so", PELVORIA_JNI_KELSID_CLASSES, {"LibPelvoria"}};
    expectEveryNativeAnswered(run(vantor), 67);
    expectEveryNativeAnswered(run(kelsid), 27);
}

}  // namespace
