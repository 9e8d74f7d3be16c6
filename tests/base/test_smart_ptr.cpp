// The program's owning pointers: ownership hand-over, reset/release, shared counts.
#include <gtest/gtest.h>

#include "base/SmartPtr.h"

namespace {

struct Base {
    virtual ~Base() = default;
};

// Counts its destructions through a virtual destructor reached via the base.
struct Tracked : Base {
    explicit Tracked(int* deaths) : deaths_(deaths) {}
    ~Tracked() override { ++*deaths_; }
    int* deaths_;
};

void consume(my_unique_ptr<Base> owned) {
    (void)owned;
}

// Assigns p to itself through a second name: the self-assignment is the case under test, not a
// slip for the compiler to warn about.
template <typename Ptr>
void assignToItself(Ptr& p) {
    Ptr& same = p;
    p = same;
}

}  // namespace

TEST(MyUniquePtr, PassingByValueMovesOwnershipIntoTheCallee) {
    int deaths = 0;
    my_unique_ptr<Base> p(new Tracked(&deaths));
    consume(p);
    EXPECT_EQ(deaths, 1);  // deleted when the callee's copy ended
    EXPECT_EQ(p.get(), nullptr);
}

TEST(MyUniquePtr, ResetDeletesOnceReleaseDeletesNothing) {
    int first = 0;
    int second = 0;
    Tracked* kept = nullptr;
    {
        my_unique_ptr<Tracked> p(new Tracked(&first));
        p.reset(new Tracked(&second));
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 0);
        kept = p.release();
        EXPECT_EQ(p.get(), nullptr);
    }
    EXPECT_EQ(second, 0);
    delete kept;
    EXPECT_EQ(second, 1);
}

TEST(MyUniquePtr, AssignmentHandsOverAndAccessorsReachTheObject) {
    int deaths = 0;
    my_unique_ptr<Tracked> a(new Tracked(&deaths));
    my_unique_ptr<Tracked> b;
    b = a;
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(b->deaths_, &deaths);
    EXPECT_EQ((*b).deaths_, &deaths);
    assignToItself(b);  // keeps the object
    EXPECT_EQ(deaths, 0);
    b.reset();
    EXPECT_EQ(deaths, 1);
}

TEST(MyUniquePtrArray, DeletesItsArray) {
    my_unique_ptr_array<char> buffer(new char[32]);
    buffer.get()[0] = 'x';
    buffer.reset(new char[8]);  // the first array is freed (checked by the leak detector)
    EXPECT_NE(buffer.get(), nullptr);
    buffer.reset(nullptr);
    EXPECT_EQ(buffer.get(), nullptr);
}

TEST(MySharedPtr, LastHolderDeletes) {
    int deaths = 0;
    auto* a = new my_shared_ptr<Base>();
    a->reset(new Tracked(&deaths));
    auto* b = new my_shared_ptr<Base>(*a);
    auto* c = new my_shared_ptr<Base>();
    *c = *b;
    EXPECT_EQ(a->use_count(), 3u);
    EXPECT_EQ(c->get(), a->get());
    delete a;
    delete c;
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(b->use_count(), 1u);
    delete b;
    EXPECT_EQ(deaths, 1);
}

TEST(MySharedPtr, DefaultAndResetHaveTheirOwnCount) {
    { my_shared_ptr<Base> empty; }  // frees its count, deletes nothing
    int deaths = 0;
    my_shared_ptr<Base> p;
    EXPECT_EQ(p.use_count(), 1u);
    p.reset(new Tracked(&deaths));
    my_shared_ptr<Base> q(p);
    p.reset(nullptr);  // q keeps the object
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(p.use_count(), 1u);
    EXPECT_EQ(q.use_count(), 1u);
    assignToItself(q);
    EXPECT_EQ(q.use_count(), 1u);
    q = p;  // q was the last holder
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(p.use_count(), 2u);
}
