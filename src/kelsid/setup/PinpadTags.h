// The tags that open the PIN pad worker's information lines.
#pragma once

namespace PinpadTags {
constexpr char UNIT[] = "[PinpadThread]";
constexpr char MAIN[] = "[main]";
}  // namespace PinpadTags
