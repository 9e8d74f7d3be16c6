// Opening and checking of a stored notification row before it is sent again.
#include "hostlink/SsaStoredRow.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "hostlink/SsaRecordText.h"
#include "hostlink/SsaServer.h"
#include "log/SealedText.h"

namespace SsaStoredRow {

namespace {

constexpr char SEPARATOR = ';';
constexpr char STORED_CIPHERED_PLACEHOLDER[] = "****";
constexpr char NOT_A_RECORD[] = "not a notification record";
constexpr char DAMAGED_WITHOUT_CHECK[] = "damaged record sealed without check";
constexpr std::size_t HEAD_FIELDS = 3;
constexpr char IDENTIFIER_LEAD = 'X';
constexpr char DIGITS[] = "0123456789";
constexpr char MINUS = '-';
// Printable characters, and the line ends a receipt holds.
constexpr unsigned char FIRST_PRINTABLE = 0x20;
constexpr unsigned char LAST_PRINTABLE = 0x7E;
constexpr char LINE_ENDS[] = "\n\r";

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
    if (record.empty() || record.back() != SEPARATOR || record.find('\0') != std::string::npos) {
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

bool printable(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte >= FIRST_PRINTABLE && byte <= LAST_PRINTABLE) ||
               (c != '\0' && std::strchr(LINE_ENDS, c) != nullptr);
    });
}

// text is not empty and holds only characters of allowed.
bool madeOf(const std::string& text, const char* allowed) {
    return !text.empty() && text.find_first_not_of(allowed) == std::string::npos;
}

// "%06ld" of a number of either sign.
bool isNumber(const std::string& text) {
    return madeOf(text.substr(!text.empty() && text[0] == MINUS ? 1 : 0), DIGITS);
}

bool isAcquirer(const std::string& field) {
    return field.empty() ||
           std::any_of(std::begin(SsaRecord::ACQUIRER_CODES), std::end(SsaRecord::ACQUIRER_CODES),
                       [&field](const char* code) { return field == code; });
}

// The fields of a record that ends with ';', head included.
std::vector<std::string> fieldsOf(const std::string& record) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    std::string field;
    while (nextField(record, at, field)) fields.push_back(field);
    return fields;
}

// Body fields 1 to 14, which every record has, each as the builders write it.
bool leadingFieldsRead(const std::vector<std::string>& body) {
    namespace F = SsaRecord::BodyField;
    const auto at = [&body](std::size_t n) -> const std::string& { return body[n - 1]; };
    const std::string& card = at(F::CARD);
    return (at(F::PREFIX).empty() || at(F::PREFIX) == SsaRecord::BODY_PREFIX) &&
           isAcquirer(at(F::ACQUIRER)) && isNumber(at(F::NUMBER)) &&
           at(F::CURRENCY) == SsaRecord::CURRENCY_TEXT && madeOf(at(F::AMOUNT), DIGITS) &&
           (card.empty() || madeOf(card, SsaRecord::CARD_CHARACTERS)) &&
           at(F::OUTCOME) == SsaRecord::OUTCOME_OK &&
           at(F::OUTCOME_TEXT) == SsaRecord::OUTCOME_DESCRIPTION;
}

// The fields after the 14th: a record without receipt ends after field 15 (empty) or 16; a
// Castles record after its receipt; any other record with its trailer.
bool endRead(const std::string& type, const std::vector<std::string>& body) {
    namespace F = SsaRecord::BodyField;
    const std::string& operationNumber = body[F::OPERATION_NUMBER - 1];
    if (!operationNumber.empty())
        return madeOf(operationNumber, DIGITS) && body.size() >= F::CASTLES_RECEIPT;
    if (body.size() <= F::MOST_WITHOUT_RECEIPT)
        return type == Server::SSA_TYPE_CIPHERED && body[F::AUTHORIZATION - 1].empty();
    return body.size() >= F::TRAILER_FIELD && body.back() == SsaRecord::TRAILER;
}

// A record as the record builders write it, whole: printable, its identifier made of the
// version digits, and every body field in its place and form.
bool isWholeRecord(const std::string& record) {
    if (!printable(record)) return false;
    const std::vector<std::string> fields = fieldsOf(record);
    if (fields.size() < HEAD_FIELDS + SsaRecord::BodyField::FEWEST) return false;
    const std::string& identifier = fields[1];
    if (identifier[0] != IDENTIFIER_LEAD || !madeOf(identifier.substr(1), DIGITS)) return false;
    const std::vector<std::string> body(fields.begin() + HEAD_FIELDS, fields.end());
    return leadingFieldsRead(body) && endRead(fields[0], body);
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
    // Set aside with the reason the store gives a record it could not frame.
    if (!Server::Ssa::fitsTheLink(record)) {
        record.clear();
        return Server::SSA_OVER_LENGTH_REASON;
    }
    // Without a check only the record itself can tell that a block of it was damaged.
    if (SealedText::isSealedWithoutCheck(row) && !isWholeRecord(record)) {
        record.clear();
        return DAMAGED_WITHOUT_CHECK;
    }
    return nullptr;
}

}  // namespace SsaStoredRow
