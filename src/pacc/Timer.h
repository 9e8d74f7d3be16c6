// Microsecond counter based on the time of day.
#pragma once

namespace PACC {

class Timer {
  public:
    static void calibrateCountPeriod();                 // sets the period to 1e-6 s
    static double getCountPeriod() { return mPeriod; }  // seconds per count
    static unsigned long long getCount();               // time of day in microseconds

  private:
    static double mPeriod;
};

}  // namespace PACC
