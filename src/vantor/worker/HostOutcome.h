// The outcome field of a host answer as the worker's branches read it, the class names of
// their outcome log lines, the reading of one answer field and the writing of a record field.
#pragma once

#include <cstddef>
#include <string>

namespace HostOutcome {

enum class Kind { Ok, Ox, Ko, Rsko, Ecko, Other };

// The outcome field keeps at most 4 characters.
constexpr std::size_t kFieldSize = 5;

// The outcome in field n (from 1) of a rebuilt or failure answer; an empty or unknown one is
// Other.
Kind read(const char* answer, int field);

// The kind of an outcome text (compared whole: callers keep at most 4 characters of it).
Kind classify(const char* outcome);

// "OP_OK_risposta", "OP_OX_risposta", "OP_KO_risposta", "OP_RSKO_risposta", "OP_ECKO_risposta"
// or, for any other outcome, "OP_KOKO_risposta".
const char* logName(Kind kind);

// Field n (from 1) of an answer of any length, at most width characters of it.
std::string fieldText(const char* answer, int n, std::size_t width);
// Field n of an answer of any length into dst (size bytes), at most size - 1 characters.
void copyField(int n, const char* answer, char* dst, std::size_t size);
// Clears a record field of size bytes and writes what fits of text into it.
void writeText(char* field, std::size_t size, const std::string& text);

}  // namespace HostOutcome
