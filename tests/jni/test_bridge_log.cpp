// The bridges' day log: card numbers in one run, in groups or in hexadecimal are masked, and a
// line cut to its size never shows more of a card number than a masked one does.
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
        appendLogf(profile, kLineSize, "FidelityCard %s%s", std::string(shift, 'x').c_str(), kCard);
    const std::string log = dayLog();
    EXPECT_NE(log.find("FidelityCard 400012"), std::string::npos) << log;
    EXPECT_EQ(log.find("4000123"), std::string::npos) << log;
    testsupport::resetHome();
}

TEST(BridgeLog, CardNumbersInGroupsAreMaskedInEveryLineOfTheDayLog) {
    testsupport::resetHome();
    const std::string dir = testsupport::homeFile("");
    const BridgeProfile profile{dir.c_str(), "libvantor.so", "1.0", kSuffix, 16};
    bridge::appendLog(profile, "JNI_GetMsgEsito SERVER_VALUE: CARTA 4999 1111 2222 3334 ");
    appendLogf(profile, 200, "JNI_GetMsgEsito SERVER_VALUE: %s ", "PAN 4999-1111-2222-3335");
    appendLogf(profile, 200, "HEX %s", "343939392d313131312d323232322d33333335");
    const std::string log = dayLog();
    for (const char* masked :
         {"4999 11** **** 3334", "4999-11**-****-3335", "343939392d3131****2d********2d33333335"})
        EXPECT_NE(log.find(masked), std::string::npos) << log;
    for (const char* clear :
         {"4999 1111 2222 3334", "4999-1111-2222-3335", "343939392d313131312d323232322d33333335"})
        EXPECT_EQ(log.find(clear), std::string::npos) << log;
    testsupport::resetHome();
}

}  // namespace
