// Opening and checking of a stored notification row before it is sent again.
#include "hostlink/SsaStoredRow.h"

#include <cstddef>
#include <cstring>

#include "hostlink/SsaRecordText.h"
#include "hostlink/SsaServer.h"
#include "log/SealedText.h"

namespace SsaStoredRow {

namespace {

constexpr char SEPARATOR = ';';
constexpr char STORED_CIPHERED_PLACEHOLDER[] = "****";
constexpr char NOT_A_RECORD[] = "not a notification record";

// The field of record that starts at from, up to its ';'; false when no ';' closes it.
bool nextField(const std::string& record, std::size_t& from, std::string& field) {
    const std::size_t end = record.find(SEPARATOR, from);
    if (end == std::string::npos) return false;
    field = record.substr(from, end - from);
    from = end + 1;
    return true;
}

bool placeholderFits(const std::string& type, const std::string& placeholder) {
    if (type == Server::SSA_TYPE_CIPHERED)
        return placeholder == SsaRecord::CIPHERED_PLACEHOLDER ||
               placeholder == STORED_CIPHERED_PLACEHOLDER;
    return type == Server::SSA_TYPE_RECEIPT && placeholder == SsaRecord::RECEIPT_PLACEHOLDER;
}

bool isRecord(const std::string& record) {
    if (record.empty() || record.size() > static_cast<std::size_t>(Server::SsaLimits::kRecordMax) ||
        record.back() != SEPARATOR || record.find('\0') != std::string::npos) {
        return false;
    }
    std::size_t at = 0;
    std::string type;
    std::string identifier;
    std::string placeholder;
    if (!nextField(record, at, type) || !nextField(record, at, identifier) ||
        !nextField(record, at, placeholder)) {
        return false;
    }
    return identifier.size() == static_cast<std::size_t>(Server::SsaLimits::kRuppLen) &&
           placeholderFits(type, placeholder) && at < record.size();
}

}  // namespace

const char* read(const std::string& row, std::string& record) {
    const SealedText::Opening opening = SealedText::openChecked(row, record);
    if (opening == SealedText::Opening::NotSealed) {
        record = row;
    } else if (opening != SealedText::Opening::Opened) {
        return SealedText::describe(opening);
    }
    if (!isRecord(record)) {
        record.clear();
        return NOT_A_RECORD;
    }
    return nullptr;
}

}  // namespace SsaStoredRow
