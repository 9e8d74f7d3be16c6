// Process-wide LIB logger (single instantiation of its front).
#include "log/LibLogger.h"

template class Log::ProcessLogger<Log::Lib>;
template class Log::FormattingLogger<Log::Lib>;
