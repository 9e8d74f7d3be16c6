// The heap counter itself, kept apart from the counting allocator so that code which only
// reads or logs it links without the replaced operators.
#include "vantor/setup/HeapCounter.h"

std::atomic<std::int32_t> gHeapMemory{0};
