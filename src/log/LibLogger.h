// Process-wide LIB logger: the cash-register listener and its request handlers log here.
#pragma once

#include "log/ProcessLogger.h"

namespace Log {

class Lib : public FormattingLogger<Lib> {};

}  // namespace Log

extern template class Log::ProcessLogger<Log::Lib>;
extern template class Log::FormattingLogger<Log::Lib>;
