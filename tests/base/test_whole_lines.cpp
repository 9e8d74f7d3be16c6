// A receipt bounded to what its reader holds keeps whole lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/WholeLines.h"

namespace {

std::size_t kept(const std::string& text, std::size_t limit) {
    return WholeLines::keptWithin(text.c_str(), text.size(), limit);
}

TEST(WholeLines, ATextPastItsLimitKeepsTheLinesThatFitWhole) {
    const std::string lines = "RIGA UNO\nRIGA DUE\nRIGA TRE\n";
    EXPECT_EQ(kept(lines, lines.size()), lines.size());
    EXPECT_EQ(kept(lines, 100), lines.size());
    EXPECT_EQ(kept(lines, lines.size() - 1), 18u);  // the third line would be cut
    EXPECT_EQ(kept(lines, 18), 18u);
    EXPECT_EQ(kept(lines, 17), 9u);
    EXPECT_EQ(kept(lines, 8), 8u);  // no line end within: cut where the reader stops
    EXPECT_EQ(kept("UNA RIGA SOLA", 4), 4u);
    EXPECT_EQ(kept(lines, 0), 0u);
}

}  // namespace
