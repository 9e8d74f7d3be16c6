// The outcome field of a host answer and the class names of the outcome log lines.
#include "vantor/worker/HostOutcome.h"

#include <cstring>
#include <vector>

#include "base/BoundedCopy.h"
#include "base/FieldCsv.h"

namespace HostOutcome {

namespace {

// Each row ties an outcome text to its Kind and its log class name; classify and logName both scan
// kRows in order, and Kind::Other has no row of its own.
struct Row {
    const char* text;
    Kind kind;
    const char* logName;
};

const Row kRows[] = {
    {"OK", Kind::Ok, "OP_OK_risposta"},       {"OX", Kind::Ox, "OP_OX_risposta"},
    {"KO", Kind::Ko, "OP_KO_risposta"},       {"RSKO", Kind::Rsko, "OP_RSKO_risposta"},
    {"ECKO", Kind::Ecko, "OP_ECKO_risposta"},
};

constexpr char kOtherLogName[] = "OP_KOKO_risposta";

}  // namespace

// The comparison is on the whole text and case-sensitive, so "ok" or "OKX" is Other; a null
// outcome also falls through to Other.
Kind classify(const char* outcome) {
    for (const Row& row : kRows) {
        if (outcome != nullptr && std::strcmp(outcome, row.text) == 0) return row.kind;
    }
    return Kind::Other;
}

Kind read(const char* answer, int field) {
    // Zero-initialised, so if no characters are written the empty text classifies as Other.
    char outcome[kFieldSize] = {0};
    getFieldCSV(field, answer, outcome, static_cast<int>(sizeof outcome));
    return classify(outcome);
}

const char* logName(Kind kind) {
    for (const Row& row : kRows) {
        if (row.kind == kind) return row.logName;
    }
    return kOtherLogName;
}

std::string fieldText(const char* answer, int n, std::size_t width) {
    // One byte more than width holds the terminator: a width of 4 gives a 5-byte buffer.
    std::vector<char> buffer(width + 1, '\0');
    copyField(n, answer, buffer.data(), buffer.size());
    return std::string(buffer.data());
}

void copyField(int n, const char* answer, char* dst, std::size_t size) {
    getFieldCSV_unbounded(n, answer, -1, dst, static_cast<int>(size));
}

void writeText(char* field, std::size_t size, const std::string& text) {
    // Clearing the whole field first leaves no tail of an earlier, longer text after the new one.
    std::memset(field, 0, size);
    copyText(field, size, text.c_str());
}

}  // namespace HostOutcome
