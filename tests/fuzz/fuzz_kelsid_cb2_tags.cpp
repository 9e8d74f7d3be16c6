// Fuzz target of the tag reading of Castles answers: the first byte picks a tag and the room of
// the value, the rest is the answer text as it is (any characters, not only hexadecimal digits).
// The readers return 0 or 1, never write past the room they are given, and keep it terminated.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzHome.h"
#include "kelsid/castles/CastlesCb2.h"
#include "kelsid/setup/KelsidLogs.h"

namespace {

constexpr const char* kTags[] = {"DFFF79", "89",     "9F02",   "9A",     "9F21", "9F1C",
                                 "DF70",   "9F06",   "DF38",   "DFFF5D", "5A",   "DFFF77",
                                 "DFFF61", "DFFF62", "DFFF7F", "8906"};
constexpr std::size_t kTagCount = sizeof kTags / sizeof kTags[0];
constexpr std::size_t kRooms[] = {1, 3, 13, 64, CastlesCb2::ANSWER_HEX_SIZE};
constexpr std::size_t kRoomCount = sizeof kRooms / sizeof kRooms[0];
constexpr std::size_t kMaxAnswer = 2 * CastlesCb2::ANSWER_HEX_SIZE;
constexpr char kGuard = '\x5a';

void require(bool condition) {
    if (!condition) __builtin_trap();
}

void setUp() {
    static const bool done = [] {
        fuzzsupport::home();
        Log::Pinpad::replace(std::make_shared<fuzzsupport::DiscardLogger>());
        return true;
    }();
    (void)done;
}

// A value buffer of room characters followed by a guard that must stay untouched.
void checkValue(const std::vector<char>& value, std::size_t room) {
    require(std::memchr(value.data(), '\0', room) != nullptr);
    require(value[room] == kGuard);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size - 1 > kMaxAnswer) return 0;
    setUp();
    const char* tag = kTags[data[0] % kTagCount];
    const std::size_t room = kRooms[data[0] / kTagCount % kRoomCount];
    const std::string answer(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<char> value(room + 1, '\0');
    value[room] = kGuard;
    const int found = CastlesCb2::getValueOfTag(answer.c_str(), tag, value.data(), room);
    require(found == 0 || found == 1);
    checkValue(value, room);

    std::vector<char> code(room + 1, '\0');
    code[room] = kGuard;
    const int auth = CastlesCb2::getValueOfTag_AuthCode(answer.c_str(), tag, code.data(), room);
    require(auth == 0 || auth == 1);
    checkValue(code, room);
    return 0;
}
