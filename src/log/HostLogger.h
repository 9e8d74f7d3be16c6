// Process-wide HOST logger: the worker, the host links and the transaction engine log here.
#pragma once

#include "log/ProcessLogger.h"

namespace Log {

class Host : public FormattingLogger<Host> {};

}  // namespace Log

extern template class Log::ProcessLogger<Log::Host>;
extern template class Log::FormattingLogger<Log::Host>;
