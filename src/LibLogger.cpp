// Process-wide LIB logger (single instantiation of its front).
#include "LibLogger.h"

template class Log::ProcessLogger<Log::Lib>;
