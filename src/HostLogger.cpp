// Process-wide HOST logger (single instantiation of its front).
#include "HostLogger.h"

template class Log::ProcessLogger<Log::Host>;
template class Log::FormattingLogger<Log::Host>;
