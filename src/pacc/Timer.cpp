// Microsecond counter of the thread layer.
#include "pacc/Timer.h"

#include <sys/time.h>

namespace PACC {

double Timer::mPeriod = 0;

void Timer::calibrateCountPeriod() {
    mPeriod = 1e-6;
}

unsigned long long Timer::getCount() {
    timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<unsigned long long>(now.tv_sec) * 1000000ULL +
           static_cast<unsigned long long>(now.tv_usec);
}

}  // namespace PACC
