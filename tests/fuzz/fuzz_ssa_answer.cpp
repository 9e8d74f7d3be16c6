// Fuzz target of the SSA answer: the frame as received deciphered and parsed as the link does it,
// the deciphered text parsed under a matching check value (so a card-range payload replaces
// Ranghi.ini), and the card-range file so written loaded and looked up.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/Checksum.h"
#include "config/RanghiFile.h"
#include "fuzz/FuzzHome.h"
#include "hostlink/SsaServer.h"

namespace {

using Server::SsaLimits::kAnswerBuffer;
using Server::SsaLimits::kAnswerTextBuffer;

// The link's identifier digits, and the terminal identifier its answers are enciphered for.
constexpr char kVersionDigits[] = "2024";
constexpr char kTerminalId[] = "X000000000002024";
constexpr int kOutcomeSize = 3;
constexpr int kResultSize = 2048;
constexpr int kCheckDigits = 2;
constexpr int kCheckTextSize = 8;

Server::Ssa& link() {
    static Server::Ssa made(1, "127.0.0.1", kVersionDigits,
                            std::make_shared<fuzzsupport::DiscardLogger>());
    return made;
}

// The type of the record an answer belongs to: the clear kind when its first field names it.
const char* typeOf(const std::uint8_t* data, std::size_t size) {
    const std::string receipt = std::string(Server::SSA_TYPE_RECEIPT) + ";";
    if (size >= receipt.size() && std::memcmp(data, receipt.data(), receipt.size()) == 0)
        return Server::SSA_TYPE_RECEIPT;
    return Server::SSA_TYPE_CIPHERED;
}

void parse(char* text, char* frame, int frameLen) {
    char outcome[kOutcomeSize] = {};
    std::vector<char> result(kResultSize, '\0');
    link().ParseMsgIn(text, static_cast<int>(std::strlen(text)), frame, frameLen, outcome,
                      result.data());
}

// The answer as received: at most the link's buffer less its terminator.
void asReceived(const std::uint8_t* data, std::size_t size) {
    const std::size_t kept = size < kAnswerBuffer - 1u ? size : kAnswerBuffer - 1u;
    std::vector<char> answer(kAnswerBuffer, '\0');
    std::memcpy(answer.data(), data, kept);
    std::vector<char> type(Server::SsaLimits::kTypeMax + 1, '\0');
    std::snprintf(type.data(), type.size(), "%s", typeOf(data, size));
    char terminalId[sizeof kTerminalId];
    std::memcpy(terminalId, kTerminalId, sizeof kTerminalId);
    std::vector<unsigned char> text(kAnswerTextBuffer, 0);
    if (link().DeCifraMsg(type.data(), terminalId, reinterpret_cast<unsigned char*>(answer.data()),
                          static_cast<int>(kept), text.data()) == 0) {
        return;
    }
    if (kept < static_cast<std::size_t>(kCheckDigits)) return;
    parse(reinterpret_cast<char*>(text.data()), answer.data(), static_cast<int>(kept));
}

// The bytes as the deciphered text of a frame whose check value matches.
void asText(const std::uint8_t* data, std::size_t size) {
    const std::size_t kept = size < kAnswerTextBuffer - 1u ? size : kAnswerTextBuffer - 1u;
    std::vector<char> text(kAnswerTextBuffer, '\0');
    std::memcpy(text.data(), data, kept);
    std::vector<char> frame(data, data + kept);
    char check[kCheckTextSize];
    std::snprintf(check, sizeof check, "%02d",
                  CalcolaMac(static_cast<int>(frame.size()), frame.data()));
    frame.insert(frame.end(), check, check + kCheckDigits);
    parse(text.data(), frame.data(), static_cast<int>(frame.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::home();
    std::remove(RanghiFile::path().c_str());
    asReceived(data, size);
    asText(data, size);
    fuzzsupport::lookUpCardRanges(RanghiFile::path());
    return 0;
}
