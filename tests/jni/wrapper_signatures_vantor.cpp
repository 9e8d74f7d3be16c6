// Compile-time check: every row of libvantor-jni's wrapper table has the parameters of the
// libvantor entry it binds, as the library declares them.
#include <type_traits>

#include "client/vantor/VantorOperations.h"
#include "jni/vantor/VantorWrapperTable.h"

// NOLINTBEGIN(bugprone-macro-parentheses): the parameter list stands as it is
#define SAME_SIGNATURE(wrapper, entry, pointer, params, args) \
    static_assert(std::is_same_v<decltype(&::entry), int(*) params>, #entry);
// NOLINTEND(bugprone-macro-parentheses)
PELVORIA_VANTOR_WRAPPERS(SAME_SIGNATURE)
