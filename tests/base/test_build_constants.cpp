// The build-time working directory and key material as the tests see them.
#include <gtest/gtest.h>

#include <cstring>

#include "crypto/KeyMaterial.h"
#include "pelvoria_config.h"
#include "support/test_home.h"

// Checks that the home directory's path is shorter than 60 characters, that a file written there
// after resetHome reads back whole, and that the next resetHome removes it.
TEST(BuildConstants, WorkingDirectoryIsShortAndUsable) {
    EXPECT_LT(std::strlen(PELVORIA_HOME_DIR), 60u);
    testsupport::resetHome();
    testsupport::writeFile(testsupport::homeFile("probe.txt"), "x");
    EXPECT_EQ(testsupport::readFile(testsupport::homeFile("probe.txt")), "x");
    testsupport::resetHome();
    EXPECT_FALSE(testsupport::fileExists(testsupport::homeFile("probe.txt")));
}

// Only lengths are checked, counted by strlen up to the first zero byte, so a key that holds a
// zero byte early fails here.
TEST(BuildConstants, KeyMaterialHasItsFixedLengths) {
    EXPECT_EQ(std::strlen(KeyMaterial::SKEY1), 8u);
    EXPECT_EQ(std::strlen(KeyMaterial::SKEY2), 8u);
    EXPECT_EQ(std::strlen(KeyMaterial::LOG_KEY1), 8u);
    EXPECT_EQ(std::strlen(KeyMaterial::LOG_KEY2), 8u);
    EXPECT_EQ(std::strlen(KeyMaterial::VANTOR_DES_KEY_HEX), 16u);
    EXPECT_EQ(std::strlen(KeyMaterial::SSA_LINK_CONSTANT), 8u);
    EXPECT_EQ(std::strlen(KeyMaterial::BMP_ANSWER_KEY_HEX), 16u);
}
