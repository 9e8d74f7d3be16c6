// Compile-time check: every row of libkelsid-jni's wrapper table has the parameters of the
// libkelsid entry it binds, as the library declares them.
#include <type_traits>

#include "client/kelsid/KelsidOperations.h"
#include "jni/kelsid/KelsidWrapperTable.h"

// NOLINTBEGIN(bugprone-macro-parentheses): the parameter list stands as it is
#define SAME_SIGNATURE(wrapper, entry, pointer, params, args) \
    static_assert(std::is_same_v<decltype(&::entry), int(*) params>, #entry);
// NOLINTEND(bugprone-macro-parentheses)
PELVORIA_KELSID_WRAPPERS(SAME_SIGNATURE)
