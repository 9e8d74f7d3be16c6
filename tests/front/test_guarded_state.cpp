// The guarded stores with the sizes of a payment result store: a receipt of 8000 and
// additional data of 150 characters under one mutex, a four-character error code, the state.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "front/GuardedState.h"

namespace {

// Each size counts the terminator, so the receipt holds at most 7999 characters, additional data
// 149 and the code 4.
constexpr std::size_t kReceiptSize = 8000;
constexpr std::size_t kExtraSize = 150;
constexpr std::size_t kCodeSize = 5;  // four characters and the terminator

char gReceipt[kReceiptSize];
char gExtra[kExtraSize];
char gCode[kCodeSize];
int gState = 0;
// The receipt and the additional data share this mutex, while the code and the state each have
// their own.
pthread_mutex_t gReceiptMutex = PTHREAD_MUTEX_INITIALIZER;  // receipt and additional data
pthread_mutex_t gCodeMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t gStateMutex = PTHREAD_MUTEX_INITIALIZER;

// Each wrapper's capacity is its whole buffer, terminator included, and the wrappers for receipt
// and extra lock the same mutex.
Front::GuardedText receipt(gReceipt, sizeof gReceipt, &gReceiptMutex);
Front::GuardedText extra(gExtra, sizeof gExtra, &gReceiptMutex);
Front::GuardedText code(gCode, sizeof gCode, &gCodeMutex);
Front::GuardedValue state(&gState, &gStateMutex);

std::string read(const Front::GuardedText& text) {
    // The output is prefilled with 'x', so a result that get left unterminated would show up as
    // trailing x characters.
    std::vector<char> out(text.capacity(), 'x');
    text.get(out.data(), out.size());
    return std::string(out.data());
}

TEST(GuardedText, ReplaceAppendAndCutAtTheCapacity) {
    const struct {
        Front::GuardedText* text;
        std::string first;
        std::string appended;
        std::string kept;
    } cases[] = {
        {&receipt, "A", "B", "AB"},
        {&receipt, std::string(7990, 'r'), std::string(20, 's'),
         std::string(7990, 'r') + std::string(9, 's')},
        {&receipt, std::string(9000, 'r'), "more", std::string(7999, 'r')},
        {&extra, "CC|", "4111", "CC|4111"},
        {&extra, std::string(140, 'd'), std::string(20, 'e'),
         std::string(140, 'd') + std::string(9, 'e')},
        {&code, "1013", "", "1013"},
        {&code, "10134", "", "1013"},
        {&code, "", "011", "011"},
    };
    // Text past the capacity is cut. For example, 7990 plus 20 characters keeps 7990 + 9 = 7999,
    // 140 plus 20 keeps 149, and "10134" keeps "1013".
    for (const auto& c : cases) {
        c.text->set(c.first.c_str());
        c.text->append(c.appended.c_str());
        EXPECT_EQ(read(*c.text), c.kept) << c.first.size() << "+" << c.appended.size();
    }
    receipt.set("C");
    EXPECT_EQ(read(receipt), "C");
    // Setting nullptr empties the text instead of failing.
    receipt.set(nullptr);
    EXPECT_EQ(read(receipt), "");
}

TEST(GuardedText, ReadsClearTheOutputAndStayWithinIt) {
    code.set("1013");
    char out[8];
    std::memset(out, 'x', sizeof out);
    // get fills the unused tail of the output with zeros. A 3-byte output receives two characters
    // and the terminator.
    code.get(out, sizeof out);
    EXPECT_EQ(std::string(out, sizeof out), std::string("1013\0\0\0\0", 8));
    char small[3] = {'x', 'x', 'x'};
    code.get(small, sizeof small);
    EXPECT_EQ(std::string(small, sizeof small), std::string("10\0", 3));
}

TEST(GuardedText, TheEchoSeesTheStoredText) {
    static std::string echoed;
    // The echo gets the text as stored, after the cut or the append, so it sees "1234" and "AB"
    // rather than the arguments.
    code.set("123456", [](const char* stored) { echoed = stored; });
    EXPECT_EQ(echoed, "1234");
    receipt.set("A");
    receipt.append("B", [](const char* stored) { echoed = stored; });
    EXPECT_EQ(echoed, "AB");
}

// Written by one thread while another reads: each read is one whole value.
TEST(GuardedState, ReadersSeeWholeValues) {
    // Each 149-character value fills extra exactly, so a read that mixed two writes would show
    // both letters. An empty read is allowed because the writer may not have run yet.
    const std::string a(149, 'a');
    const std::string b(149, 'b');
    extra.set("");
    state.set(0);
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            extra.set((i % 2 ? a : b).c_str());
            state.set(i % 2 ? 103 : 105);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const std::string seen = read(extra);
        EXPECT_TRUE(seen == a || seen == b || seen.empty()) << seen;
        // State is guarded separately from the text, so each read only needs to be one of the
        // values ever written, which are 0, 103 and 105.
        const int s = state.get();
        EXPECT_TRUE(s == 0 || s == 103 || s == 105) << s;
    }
    writer.join();
}

}  // namespace
