// Log texts of vantor's state codes and operation codes.
#pragma once

#include <string>

namespace Utility {
// Name of a state code; "(NON MAPPATO)" for any code without one.
std::string statoToString(int n);
}  // namespace Utility

// Log text of an operation code, by its first two characters; "NOT_MAPPED" when unknown.
const char* MapOpTypeText(const char* code);
