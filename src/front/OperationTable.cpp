// The match rule of the operation tables.
#include "front/OperationTable.h"

#include <cstring>

namespace Front {

bool codeMatches(const char* rowCode, CodeMatch rule, const char* code) {
    if (rowCode == nullptr || code == nullptr) return false;
    if (rule == CodeMatch::Prefix) return std::strncmp(code, rowCode, std::strlen(rowCode)) == 0;
    return std::strcmp(code, rowCode) == 0;
}

}  // namespace Front
