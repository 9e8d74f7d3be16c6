// Fuzz target of the answers on the terminal driver's own SSA link. The first byte picks the
// road: the rest deciphered as a raw answer under the message key (DeCifraMsg) or the BMP
// answer key (DeCifraMsgBMP) and then read with ParseMsgIn as the upload does, or read directly
// as a clear answer under matching check digits (so a card-range payload replaces Ranghi.ini).
// Every buffer has exactly its caller's size; the results are 0 or 1 and every output stays
// terminated inside its buffer. The card-range file so written is then loaded and looked up.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/BoundedCopy.h"
#include "base/Checksum.h"
#include "config/RanghiFile.h"
#include "fuzz/FuzzDriver.h"
#include "fuzz/FuzzHome.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/TerminalOutcome.h"

namespace {

// The upload's buffers: the raw answer, the clear answer, the card-range output.
constexpr std::size_t kRawSize = 1024;
constexpr std::size_t kClearSize = 1024;
constexpr std::size_t kRangesSize = 2048;
constexpr char kTerminalId[] = "X000000000002024";
constexpr const char* kTypes[] = {"UPL", "SIG", "PEL-!-ZQLV.LIBR"};
constexpr std::size_t kTypeCount = sizeof kTypes / sizeof kTypes[0];
constexpr int kRoads = 3;  // message key, BMP answer key, clear text
constexpr int kCheckDigits = 2;
constexpr std::size_t kCheckTextSize = 8;

// The settings the parser reads, before the driver is made.
void prepare() {
    copyText(VERSSION_SSA, sizeof VERSSION_SSA, "2024");
    PORT_SSA_SERVER = 1;
}

Port232& driver() {
    return fuzzsupport::quietDriver(prepare);
}

using fuzzsupport::require;

bool terminated(const std::vector<char>& buffer) {
    return std::memchr(buffer.data(), '\0', buffer.size()) != nullptr;
}

void parse(const char* clear, const std::vector<char>& raw) {
    std::vector<char> outcome(Port232::HOST_OUTCOME_SIZE, '\0');
    std::vector<char> ranges(kRangesSize, '\0');
    const int rc = driver().ParseMsgIn(clear, static_cast<int>(std::strlen(clear)), raw.data(),
                                       static_cast<int>(raw.size()), outcome.data(), outcome.size(),
                                       ranges.data(), ranges.size());
    require(rc == 0 || rc == 1);
    require(terminated(outcome) && terminated(ranges));
    require(rc == 0 || std::strcmp(outcome.data(), "OK") == 0);
}

// The bytes as a raw answer to a request of type, deciphered under the road's key.
void asRawAnswer(bool bmp, const char* type, const std::uint8_t* data, std::size_t size) {
    const std::size_t kept = size < kRawSize ? size : kRawSize;
    const std::vector<char> raw(data, data + kept);
    std::vector<unsigned char> clear(kClearSize, 0xAA);
    const auto decipher = bmp ? &Port232::DeCifraMsgBMP : &Port232::DeCifraMsg;
    const int rc = decipher(type, kTerminalId, reinterpret_cast<const unsigned char*>(raw.data()),
                            static_cast<int>(raw.size()), clear.data(), clear.size());
    require(rc == 0 || rc == 1);
    if (rc == 0) return;
    require(std::memchr(clear.data(), '\0', clear.size()) != nullptr);
    parse(reinterpret_cast<const char*>(clear.data()), raw);
}

// The bytes as the clear text of an answer whose check digits match.
void asClearText(const std::uint8_t* data, std::size_t size) {
    const std::size_t kept = size < kClearSize - 1 ? size : kClearSize - 1;
    std::vector<char> clear(data, data + kept);
    clear.push_back('\0');
    std::vector<char> raw(data, data + kept);
    char check[kCheckTextSize];
    std::snprintf(check, sizeof check, "%02d",
                  CalcolaMac(static_cast<int>(raw.size()), raw.data()));
    raw.insert(raw.end(), check, check + kCheckDigits);
    parse(clear.data(), raw);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    driver();
    if (size == 0) return 0;
    std::remove(RanghiFile::path().c_str());
    const int road = data[0] % kRoads;
    const char* type = kTypes[(data[0] / kRoads) % kTypeCount];
    if (road == 2) {
        asClearText(data + 1, size - 1);
    } else {
        asRawAnswer(road == 1, type, data + 1, size - 1);
    }
    fuzzsupport::lookUpCardRanges(RanghiFile::path());
    return 0;
}
