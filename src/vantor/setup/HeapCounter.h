// vantor's running total of the bytes in use through the counting operator new/delete.
#pragma once

#include <atomic>
#include <cstdint>

// Bytes obtained through operator new minus the bytes given back, in wrapping 32-bit
// arithmetic. Updated by every allocating thread; read by the worker for its log lines as
// gHeapMemory.load() with "%d".
extern std::atomic<std::int32_t> gHeapMemory;
