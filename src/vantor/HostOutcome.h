// The outcome field of a host answer as the worker's branches read it, and the class names of
// their outcome log lines.
#pragma once

#include <cstddef>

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

}  // namespace HostOutcome
