// Reads sealed notification records back with the OpenSSL oracle (independent of the program's
// own cipher), and finds the files of the working directory that hold a text in clear. Header
// only: a test that includes it links OpenSSL::Crypto.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "log/SealedText.h"
#include "support/openssl_oracle.h"
#include "support/test_home.h"

namespace testsupport {

// The record a sealed text holds: the marker, then a body enciphered as the log lines are.
// False when text is not sealed or its body is no cryptogram of the log key pair.
inline bool openSealed(const std::string& text, std::string& record) {
    record.clear();
    const std::string marker = SealedText::MARKER;
    if (text.compare(0, marker.size(), marker) != 0) return false;
    return oracle::decipherLogBody(text.substr(marker.size()), record);
}

// The records of sealed texts written one after the other (the day file); a piece that does not
// open gives "<not sealed>" so that the test sees it.
inline std::vector<std::string> openAllSealed(const std::string& texts) {
    std::vector<std::string> records;
    const std::string marker = SealedText::MARKER;
    std::size_t at = texts.find(marker);
    if (at != 0 && !texts.empty()) records.emplace_back("<not sealed>");
    while (at != std::string::npos) {
        const std::size_t next = texts.find(marker, at + marker.size());
        const std::string piece = texts.substr(at, next == std::string::npos ? next : next - at);
        std::string record;
        records.push_back(openSealed(piece, record) ? record : "<not sealed>");
        at = next;
    }
    return records;
}

// Every file under the working directory (sub-directories included) whose bytes hold text.
inline std::vector<std::string> homeFilesHolding(const std::string& text) {
    std::vector<std::string> holding;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(home(), ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (!it->is_regular_file(ec)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        if (bytes.find(text) != std::string::npos) holding.push_back(it->path().string());
    }
    return holding;
}

}  // namespace testsupport
