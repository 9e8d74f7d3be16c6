// Query handlers of the listener: they answer from the shared state and never wake the
// worker. The handlers are members of SckSvr (lib_thread.h).
#pragma once

#include "vantor/front/lib_thread.h"
