// vantor's process-wide operator new/delete: each block carries its requested size in a header
// in front of it, and gHeapMemory keeps the running total of the bytes in use.
#include <cstdint>
#include <cstdlib>
#include <new>

#include "vantor/setup/HeapCounter.h"

namespace {

// The header is one full alignment unit, so the caller's block keeps malloc's 16-byte
// alignment; the size sits in its first 8 bytes.
constexpr std::size_t kHeaderSize = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
static_assert(kHeaderSize >= sizeof(std::uint64_t), "size header does not fit");

void countBytes(std::uint64_t size, bool added) {
    // 32-bit wrapping arithmetic, as the counter has always been kept.
    const auto delta = static_cast<std::uint32_t>(size);
    const auto value = static_cast<std::int32_t>(added ? delta : 0u - delta);
    gHeapMemory.fetch_add(value, std::memory_order_relaxed);
}

void* countedAlloc(std::size_t size) noexcept {
    if (size > SIZE_MAX - kHeaderSize) return nullptr;
    void* block = std::malloc(size + kHeaderSize);
    if (block == nullptr) return nullptr;
    *static_cast<std::uint64_t*>(block) = size;
    countBytes(size, true);
    return static_cast<unsigned char*>(block) + kHeaderSize;
}

void countedFree(void* p) noexcept {
    if (p == nullptr) return;
    void* block = static_cast<unsigned char*>(p) - kHeaderSize;
    countBytes(*static_cast<std::uint64_t*>(block), false);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
    void* p = countedAlloc(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return countedAlloc(size);
}

void operator delete(void* p) noexcept {
    countedFree(p);
}

void operator delete[](void* p) noexcept {
    countedFree(p);
}

// The remaining forms forward to the counting ones, as the standard runtime does; they are
// spelled out so that a runtime with its own versions (a sanitizer's) cannot bypass the header.
void* operator new[](std::size_t size) {
    return ::operator new(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return countedAlloc(size);
}

void operator delete(void* p, std::size_t) noexcept {
    countedFree(p);
}

void operator delete[](void* p, std::size_t) noexcept {
    countedFree(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
    countedFree(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept {
    countedFree(p);
}
