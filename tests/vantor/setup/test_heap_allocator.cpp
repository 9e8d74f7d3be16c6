// vantor's counting allocator: balanced counts, 16-byte alignment, zero-size blocks, failure
// reporting and concurrent updates of the counter.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "vantor/setup/HeapCounter.h"

// A failed malloc must come back as null here instead of stopping the address or thread
// sanitizer.
extern "C" const char* __asan_default_options() {  // NOLINT(bugprone-reserved-identifier)
    return "allocator_may_return_null=1";
}
extern "C" const char* __tsan_default_options() {  // NOLINT(bugprone-reserved-identifier)
    return "allocator_may_return_null=1";
}

namespace {

constexpr std::size_t kAlignment = 16;
// This is 2^60 bytes. The test below also tries SIZE_MAX, the largest size a request can name.
constexpr std::size_t kHugeSize = std::size_t(1) << 60;  // more than any machine can give

std::int32_t heap() {
    // The counter is a signed 32-bit value read with load(), so each test compares it with a
    // snapshot taken at its start rather than with zero.
    return gHeapMemory.load();
}

bool aligned16(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) % kAlignment == 0;
}

}  // namespace

TEST(VantorHeapAllocator, NewAndDeleteBalanceTheCounter) {
    const std::int32_t before = heap();
    // volatile keeps the compiler from dropping the new and delete pair, so the counter is really
    // exercised.
    void* volatile block = ::operator new(100);
    EXPECT_EQ(heap(), before + 100);
    ::operator delete(block);
    EXPECT_EQ(heap(), before);

    int* volatile array = new int[25];  // the runtime's new[] forwards to the counting new
    EXPECT_EQ(heap(), before + static_cast<std::int32_t>(25 * sizeof(int)));
    delete[] array;
    EXPECT_EQ(heap(), before);

    {
        std::string text(1000, 'x');  // allocations inside the standard library are counted
        std::vector<int> numbers(500, 7);
        // This checks only a lower bound: the string and the vector may each ask for more than
        // their contents.
        EXPECT_GE(heap(), before + 1000 + static_cast<std::int32_t>(500 * sizeof(int)));
    }
    EXPECT_EQ(heap(), before);
}

TEST(VantorHeapAllocator, BlocksAreAlignedTo16Bytes) {
    std::vector<void*> blocks;
    // The sizes sit on both sides of the 8 and 16 boundaries, plus a page-sized block, so a block
    // returned on an 8-byte step would fail.
    for (std::size_t size : {1u, 7u, 8u, 15u, 16u, 17u, 24u, 100u, 4096u}) {
        void* p = ::operator new(size);
        EXPECT_TRUE(aligned16(p)) << size;
        blocks.push_back(p);
    }
    for (void* p : blocks) ::operator delete(p);
    // A type with alignas(16) checks array new on a type that needs 16-byte alignment.
    struct alignas(16) Wide {
        long double value;
    };
    Wide* wide = new Wide[3];
    EXPECT_TRUE(aligned16(wide));
    delete[] wide;
}

TEST(VantorHeapAllocator, ZeroSizeGivesDistinctBlocksAndCountsNothing) {
    const std::int32_t before = heap();
    // Two zero-size requests must each give a non-null, distinct pointer, yet add nothing to the
    // count.
    void* a = ::operator new(0);
    void* b = ::operator new(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(heap(), before);
    ::operator delete(a);
    ::operator delete(b);
    EXPECT_EQ(heap(), before);
}

TEST(VantorHeapAllocator, FailureThrowsBadAllocAndNothrowFormsGiveNull) {
    const std::int32_t before = heap();
    for (std::size_t size : {kHugeSize, std::numeric_limits<std::size_t>::max()}) {
        // The throwing form must raise std::bad_alloc. The nothrow forms, plain and array, must
        // return null for the same size.
        EXPECT_THROW(static_cast<void>(::operator new(size)), std::bad_alloc) << size;
        EXPECT_EQ(::operator new(size, std::nothrow), nullptr) << size;
        EXPECT_EQ(::operator new[](size, std::nothrow), nullptr) << size;
    }
    EXPECT_EQ(heap(), before);  // nothing counted for a block never handed out
}

TEST(VantorHeapAllocator, DeletingNullChangesNothing) {
    const std::int32_t before = heap();
    ::operator delete(nullptr);
    ::operator delete[](nullptr);
    int* none = nullptr;
    // delete on a null pointer must not reach the counter or change it.
    delete none;
    EXPECT_EQ(heap(), before);
}

TEST(VantorHeapAllocator, ConcurrentThreadsKeepTheCountConsistent) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    const std::int32_t before = heap();
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([] {
                for (int i = 0; i < kRounds; ++i) {
                    // Each thread pairs every new with a delete of 1 to 64 bytes. Any lost or
                    // doubled counter update leaves a nonzero difference after the 4 × 20000
                    // pairs.
                    void* volatile p = ::operator new(static_cast<std::size_t>(i % 64 + 1));
                    ::operator delete(p);
                }
            });
        }
        for (auto& thread : threads) thread.join();
    }
    EXPECT_EQ(heap(), before);
}
