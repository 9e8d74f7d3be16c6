// kelsid's result store: state, error code of up to 4 characters, the 7999-character receipt
// and the 149-character additional data, and whole values under concurrent access.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kelsid/front/ResultStore.h"
#include "kelsid/setup/KelsidConstants.h"
#include "wire/FieldLimits.h"

namespace {

// Reads the error code into a buffer of size characters (and a guard byte), poisoned first.
std::string errorCode(std::size_t size = NUMERR_OUT_SIZE) {
    std::vector<char> out(size + 1, 'x');
    getNumErr(out.data(), size);
    EXPECT_EQ(out[size], 'x') << "written past " << size;
    return std::string(out.data(), strnlen(out.data(), size));
}

// One of the two text stores, reached through its accessors.
struct TextStore {
    const char* name;
    void (*set)(const char*, bool);
    char* (*get)(char*, int);
    std::size_t size;
    std::size_t kept;  // the longest text the store keeps
};

// The receipt keeps what a cash register reads of it through the client library.
const TextStore kStores[] = {
    {"receipt", setcScontr, getcScontr, SCONTRINO_SIZE, FieldLimits::kReceiptChars},
    {"additional data", setcDatiAgg, getcDatiAgg, DATIAGG_SIZE, DATIAGG_SIZE - 1}};

// The whole text of a store, read with the length its callers pass; the output must end
// terminated inside it.
std::string read(const TextStore& s) {
    std::vector<char> out(s.size, 'x');
    EXPECT_EQ(s.get(out.data(), static_cast<int>(s.size)), out.data());
    EXPECT_EQ(out[s.size - 1], '\0') << s.name;
    return std::string(out.data());
}

}  // namespace

TEST(KelsidResultStore, StartsEmpty) {
    EXPECT_EQ(getSTATO(), 0);
    EXPECT_EQ(errorCode(), "");
    for (const TextStore& s : kStores) EXPECT_EQ(read(s), "") << s.name;
}

TEST(KelsidResultStore, StateRoundTrips) {
    for (int state : {103, 104, 105, 107, 109, 110, 0, -1}) {
        setSTATO(state);
        EXPECT_EQ(getSTATO(), state);
    }
}

TEST(KelsidResultStore, ErrorCodeKeepsFourCharacters) {
    struct Case {
        const char* code;
        std::size_t size;
        const char* read;
    } cases[] = {
        {ERR_PARAM_INI, NUMERR_OUT_SIZE, "1013"},  // whole, terminated in the fifth character
        {"12345", NUMERR_OUT_SIZE, "1234"},
        {TRN_KO_KO_HOST, NUMERR_OUT_SIZE, "011"},  // no tail of the longer code before it
        {TRN_KO_TRAN_NOERR, NUMERR_OUT_SIZE, "000"},
        {"", NUMERR_OUT_SIZE, ""},
        {nullptr, NUMERR_OUT_SIZE, ""},
        {ERR_PARAM_INI, 3, "10"},  // a smaller output gets what fits
        {ERR_PARAM_INI, 1, ""},
    };
    for (const Case& c : cases) {
        setNumErr("9999");
        setNumErr(c.code);
        EXPECT_EQ(errorCode(c.size), c.read) << (c.code ? c.code : "(null)") << " into " << c.size;
    }
    EXPECT_EQ(cNUMERR_HOST[NUMERR_CHARS], '\0');
}

TEST(KelsidResultStore, ReplaceAppendAndBounds) {
    for (const TextStore& s : kStores) {
        const std::size_t limit = s.kept;
        s.set("A", false);
        s.set("B", true);
        EXPECT_EQ(read(s), "AB") << s.name;
        s.set("C", false);
        EXPECT_EQ(read(s), "C") << s.name;

        // An append beyond the limit keeps what fits; a full store takes nothing more.
        s.set(std::string(limit - 3, 'a').c_str(), false);
        s.set("bbbbbb", true);
        EXPECT_EQ(read(s), std::string(limit - 3, 'a') + "bbb") << s.name;
        s.set("c", true);
        EXPECT_EQ(read(s).size(), limit) << s.name;

        s.set(std::string(limit + 500, 'l').c_str(), false);
        EXPECT_EQ(read(s), std::string(limit, 'l')) << s.name;
        s.set(nullptr, false);
        EXPECT_EQ(read(s), "") << s.name;
        s.set(nullptr, true);
        EXPECT_EQ(read(s), "") << s.name;
    }
    EXPECT_EQ(cSCONTRINO[SCONTRINO_SIZE - 1], '\0');
    EXPECT_EQ(cDATIAGG[DATIAGG_SIZE - 1], '\0');
}

// A terminal's receipt longer than a cash register can read is kept in whole lines, so the
// till always gets a receipt it can print: a 7999-character receipt of 24-character lines.
TEST(KelsidResultStore, ReceiptPastWhatATillReadsKeepsWholeLines) {
    const std::string line = std::string(23, 'L') + "\n";
    std::string receipt;
    while (receipt.size() < FieldLimits::kReceiptChars + 1) receipt += line;
    receipt.resize(FieldLimits::kReceiptChars + 1);
    setcScontr(receipt.c_str(), false);
    const std::string kept = read(kStores[0]);
    EXPECT_LE(kept.size(), FieldLimits::kReceiptChars);
    EXPECT_EQ(kept.size() % line.size(), 0u) << "whole lines";
    EXPECT_EQ(kept, receipt.substr(0, kept.size()));
    EXPECT_GT(kept.size(), FieldLimits::kReceiptChars - line.size());
    // Appended in pieces, the receipt keeps whole lines as well.
    setcScontr(receipt.substr(0, 4000).c_str(), false);
    setcScontr(receipt.substr(4000).c_str(), true);
    EXPECT_EQ(read(kStores[0]), kept);
}

TEST(KelsidResultStore, ShortOutputGetsWhatFits) {
    for (const TextStore& s : kStores) {
        s.set("RICEVUTA", false);
        char out[8];
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(s.get(out, 5), out);
        EXPECT_STREQ(out, "RICE") << s.name;
        EXPECT_EQ(out[5], 'x') << s.name;
        EXPECT_EQ(s.get(out, 0), out);  // nothing to write into
        EXPECT_EQ(out[5], 'x') << s.name;
    }
}

// Writers replace whole values while readers poll: every read is one of the written values,
// never a mix or a cut one.
TEST(KelsidResultStore, ReadersSeeWholeValues) {
    constexpr int kRounds = 2000;
    const std::string receipts[] = {std::string(FieldLimits::kReceiptChars, 'A'),
                                    std::string(FieldLimits::kReceiptChars, 'B')};
    const std::string data[] = {std::string(DATIAGG_SIZE - 1, 'd'),
                                std::string(DATIAGG_SIZE - 1, 'e')};
    const char* codes[] = {ERR_PARAM_INI, "0110"};
    setcScontr(receipts[0].c_str(), false);
    setcDatiAgg(data[0].c_str(), false);
    setNumErr(codes[0]);
    setSTATO(103);

    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < kRounds; ++i) {
            const int k = i % 2;
            setSTATO(k == 0 ? 104 : 105);
            setNumErr(codes[k]);
            setcScontr(receipts[k].c_str(), false);
            setcDatiAgg(data[k].substr(0, 100).c_str(), false);
            setcDatiAgg(data[k].substr(100).c_str(), true);
        }
        done = true;
    });
    std::vector<char> out(SCONTRINO_SIZE);
    int mixed = 0;
    while (!done) {
        const int state = getSTATO();
        if (state != 103 && state != 104 && state != 105) ++mixed;
        const std::string code = errorCode();
        if (code != codes[0] && code != codes[1]) ++mixed;
        const std::string r = getcScontr(out.data(), static_cast<int>(out.size()));
        if (r != receipts[0] && r != receipts[1]) ++mixed;
        const std::string d = getcDatiAgg(out.data(), static_cast<int>(DATIAGG_SIZE));
        // The data is written in two steps: its first part alone may be seen.
        if (d != data[0] && d != data[1] && d != data[0].substr(0, 100) &&
            d != data[1].substr(0, 100)) {
            ++mixed;
        }
    }
    writer.join();
    EXPECT_EQ(mixed, 0);
}
