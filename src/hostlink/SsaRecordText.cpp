// Shared building blocks of the SSA notification records (see SsaRecordText.h).
#include "hostlink/SsaRecordText.h"

#include <cstring>

#include "base/BoundedCopy.h"
#include "base/funzioni.h"
#include "hostlink/SsaServer.h"

namespace SsaRecord {

namespace {

constexpr std::size_t DATE_DIGITS = 8;  // "%Y%m%d"
constexpr std::size_t TIME_DIGITS = 6;  // "%H%M%S"
// What an answer gives: the date as dd/mm/yy, the time as hh:mm.
constexpr int ANSWER_DATE_CHARS = 8;
constexpr int ANSWER_TIME_CHARS = 5;
constexpr std::size_t PART_DIGITS = 2;  // day, month and year of a date
constexpr std::size_t SHORT_DATE_CHARS = 6;
constexpr char CENTURY[] = "20";
constexpr char NO_SECONDS[] = "00";

// Labels of the answer's date and time, in the two spellings terminals print.
struct Labels {
    const char* marker;
    const char* date;
    const char* time;
};
constexpr Labels UPPER_LABELS{"DATA", "DATA ", "ORA "};
constexpr Labels MIXED_LABELS{"Data", "Data ", "Ora "};

// Longest version text an identifier is made from (the version global holds 50 characters).
constexpr std::size_t VERSION_DIGITS_MAX = 49;
// 'X', up to 15 '0' characters, the version and the terminator.
constexpr std::size_t RUPP_BUFFER = 1 + 15 + VERSION_DIGITS_MAX + 1;

// Characters [from, from + PART_DIGITS) of a text of len characters, as far as it has them.
std::string datePart(const char* date, std::size_t len, std::size_t from) {
    if (from >= len) return std::string();
    const std::size_t n = len - from < PART_DIGITS ? len - from : PART_DIGITS;
    return std::string(date + from, n);
}

// Removes every c of text (a terminated text of fewer than limit characters).
void removeAll(char* text, std::size_t limit, const char* c) {
    replaceWithin(text, static_cast<int>(limit), c, "");
}

DateTime fromLabels(const char* answer, const Labels& labels) {
    DateTime out{};
    GetValueFromString(answer, labels.date, out.date, sizeof out.date, ANSWER_DATE_CHARS);
    GetValueFromString(answer, labels.time, out.time, sizeof out.time, ANSWER_TIME_CHARS);
    removeAll(out.date, sizeof out.date - 1, "/");
    FormatDate(out.date, sizeof out.date);
    removeAll(out.time, sizeof out.time - 1, ":");
    const std::size_t timeLen = std::strlen(out.time);
    copyText(out.time + timeLen, sizeof out.time - timeLen, NO_SECONDS);
    return out;
}

}  // namespace

int GetValueFromString(const char* text, const char* label, char* out, std::size_t capacity,
                       int count) {
    if (text == nullptr || label == nullptr || *label == '\0' || out == nullptr) return 1;
    const char* found = std::strstr(text, label);
    if (found == nullptr) return 1;
    const std::size_t labelLen = std::strlen(label);
    const std::size_t room = labelLen < VALUE_WINDOW ? VALUE_WINDOW - labelLen : 0;
    std::size_t wanted = count > 0 ? static_cast<std::size_t>(count) : 0;
    if (wanted > room) wanted = room;
    copyBounded(out, capacity, found + labelLen, strnlen(found + labelLen, wanted));
    return 1;
}

int FormatDate(char* date, std::size_t capacity) {
    if (date == nullptr || capacity < DATE_SIZE) return 0;
    const std::size_t len = strnlen(date, SHORT_DATE_CHARS);
    const std::string reordered = std::string(CENTURY) + datePart(date, len, 2 * PART_DIGITS) +
                                  datePart(date, len, PART_DIGITS) + datePart(date, len, 0);
    copyText(date, capacity, reordered.c_str());
    return 1;
}

DateTime currentDateTime() {
    DateTime out{};
    getDataOra(out.date, out.time);
    out.date[DATE_DIGITS] = '\0';
    out.time[TIME_DIGITS] = '\0';
    return out;
}

DateTime answerDateTime(const char* answer) {
    if (answer != nullptr && std::strstr(answer, UPPER_LABELS.marker) != nullptr)
        return fromLabels(answer, UPPER_LABELS);
    if (answer != nullptr && std::strstr(answer, MIXED_LABELS.marker) != nullptr)
        return fromLabels(answer, MIXED_LABELS);
    return currentDateTime();
}

const char* recordedCardNumber(const char* card) {
    if (card == nullptr) return "";
    std::size_t left = std::strlen(card);
    while (left > CARD_KEPT_DIGITS && *card == '0') {
        ++card;
        --left;
    }
    return card;
}

void addField(std::string& record, const char* value) {
    if (value != nullptr) record += value;
    record += ';';
}

std::string recordHead(bool withReceipt, const char* versionDigits) {
    char version[VERSION_DIGITS_MAX + 1];
    copyText(version, sizeof version, versionDigits);
    char rupp[RUPP_BUFFER] = {0};
    Server::Ssa::CreateRUPP(version, rupp);
    std::string head;
    addField(head, withReceipt ? Server::SSA_TYPE_RECEIPT : Server::SSA_TYPE_CIPHERED);
    addField(head, rupp);
    addField(head, withReceipt ? RECEIPT_PLACEHOLDER : CIPHERED_PLACEHOLDER);
    return head;
}

bool appendRecord(char* out, std::size_t capacity, const std::string& record) {
    if (out == nullptr || capacity == 0) return false;
    const std::size_t used = strnlen(out, capacity);
    if (used == capacity || record.size() > capacity - 1 - used) return false;
    std::memcpy(out + used, record.data(), record.size());
    out[used + record.size()] = '\0';
    return true;
}

}  // namespace SsaRecord
