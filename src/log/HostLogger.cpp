// Process-wide HOST logger (single instantiation of its front).
#include "log/HostLogger.h"

template class Log::ProcessLogger<Log::Host>;
template class Log::FormattingLogger<Log::Host>;
