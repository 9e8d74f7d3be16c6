// The bridges' day log: a line cut to its size never shows more of a card number than a
// masked one does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "jni/common/BridgeRuntime.h"
#include "support/test_home.h"

namespace {

using bridge::appendLogf;
using bridge::BridgeProfile;

constexpr char kCard[] = "4000123412341234";
constexpr char kSuffix[] = "_EMV_libJNI.txt";
constexpr std::size_t kLineSize = 40;  // the formatted line is cut to 39 characters

std::string dayLog() {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::homeFile(""))) {
        const std::string name = entry.path().filename().string();
        if (name.size() < sizeof kSuffix || name.find(kSuffix) == std::string::npos) continue;
        std::ifstream in(entry.path());
        std::ostringstream all;
        all << in.rdbuf();
        text += all.str();
    }
    return text;
}

TEST(BridgeLog, ALineCutThroughACardNumberShowsNoMoreThanItsMaskedForm) {
    testsupport::resetHome();
    const std::string dir = testsupport::homeFile("");
    const BridgeProfile profile{dir.c_str(), "libkelsid.so", "1.0", kSuffix, 16};
    // Every shift of the card against the cut: some cuts leave 7 to 12 of its digits.
    for (std::size_t shift = 0; shift < sizeof kCard; ++shift)
        appendLogf(profile, kLineSize, "FidelityCard %s%s", std::string(shift, 'x').c_str(),
                   kCard);
    const std::string log = dayLog();
    EXPECT_NE(log.find("FidelityCard 400012"), std::string::npos) << log;
    EXPECT_EQ(log.find("4000123"), std::string::npos) << log;
    testsupport::resetHome();
}

}  // namespace
