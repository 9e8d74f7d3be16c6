// Reads sealed notification records back with the OpenSSL oracle (independent of the program's
// own cipher and check), and finds the files of the working directory that hold a text in clear.
// Header only: a test that includes it links OpenSSL::Crypto.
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

// The check key pair of sealed texts, made here with OpenSSL: the two labels enciphered with
// two-key triple DES ECB under the log key pair.
inline std::string sealCheckKey() {
    const std::string logPair =
        std::string(KeyMaterial::LOG_KEY1, 8) + std::string(KeyMaterial::LOG_KEY2, 8);
    std::string key;
    oracle::run(EVP_des_ede_ecb(), true, logPair, "", false,
                std::string(SealedText::CHECK_KEY_LABEL1) + SealedText::CHECK_KEY_LABEL2, key);
    return key;
}

// The check digits of a sealed text's part before its separator.
inline std::string sealCheckOf(const std::string& checked) {
    return hexOf(oracle::tdesCmac(sealCheckKey(), checked));
}

// The record a sealed text holds: the marker, a body enciphered as the log lines are, then the
// separator and the check of everything before it; the body opens to the tag and the record.
// A text sealed by an earlier version has neither check nor tag. False when text is not sealed,
// its check does not match, or its body is no cryptogram of the log key pair.
inline bool openSealed(const std::string& text, std::string& record) {
    record.clear();
    const std::string marker = SealedText::MARKER;
    if (text.compare(0, marker.size(), marker) != 0) return false;
    const std::size_t separator = text.find(SealedText::CHECK_SEPARATOR);
    if (separator == std::string::npos)
        return oracle::decipherLogBody(text.substr(marker.size()), record);
    const std::string check =
        text.substr(separator + std::string(SealedText::CHECK_SEPARATOR).size());
    std::string tagged;
    if (check != sealCheckOf(text.substr(0, separator)) ||
        !oracle::decipherLogBody(text.substr(marker.size(), separator - marker.size()), tagged) ||
        tagged.rfind(SealedText::CHECKED_TAG, 0) != 0) {
        return false;
    }
    record = tagged.substr(std::string(SealedText::CHECKED_TAG).size());
    return true;
}

// A text as an earlier version sealed it: the marker and the enciphered text, no check.
inline std::string sealedWithoutCheck(const std::string& clear) {
    const std::string key =
        std::string(KeyMaterial::LOG_KEY1, 8) + std::string(KeyMaterial::LOG_KEY2, 8);
    const std::string iv = "\x01\x23\x45\x67\x89\xab\xcd\xef";
    std::string cryptogram;
    oracle::run(EVP_des_ede_cbc(), true, key, iv, true, clear, cryptogram);
    return SealedText::MARKER + hexOf(iv + cryptogram);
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
