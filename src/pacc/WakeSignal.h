// A wake-up one thread raises and another thread's poll() waits on, next to its own descriptors.
#pragma once

namespace PACC {

// Owns one event descriptor. Once raised it stays readable (for every poll, in every thread)
// until cleared. When the system refuses the descriptor, descriptor() is -1: poll() ignores
// such an entry and the waiters fall back on their own time-outs.
class WakeSignal {
  public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void raise();
    void clear();
    int descriptor() const { return mDescriptor; }

  private:
    int mDescriptor;
};

}  // namespace PACC
