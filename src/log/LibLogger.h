// Process-wide LIB logger: the cash-register listener and its request handlers log here.
#pragma once

#include "log/ProcessLogger.h"

namespace Log {

class Lib : public ProcessLogger<Lib> {};

}  // namespace Log

extern template class Log::ProcessLogger<Log::Lib>;
