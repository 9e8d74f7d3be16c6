// Single-block DES over one process-wide key schedule, on the shared DES core.
#include "crypto/DesBlock.h"

// A single global schedule: whichever of deskey or usekey ran last decides every later des call.
unsigned long Kns[DesCore::kScheduleWords];

// The schedule is built locally in reverse order when mode is 1, then copied word by word into
// Kns.
void deskey(const unsigned char* key, int mode) {
    DesCore::Schedule schedule;
    DesCore::makeSchedule(key, mode == 1, schedule);
    for (int i = 0; i < DesCore::kScheduleWords; ++i) Kns[i] = schedule.w[i];
}

void des(const unsigned char* in, unsigned char* out) {
    DesCore::cryptBlock(Kns, in, out);
}

void usekey(const unsigned long* from) {
    for (int i = 0; i < DesCore::kScheduleWords; ++i) Kns[i] = from[i];
}

void cpkey(unsigned long* into) {
    for (int i = 0; i < DesCore::kScheduleWords; ++i) into[i] = Kns[i];
}
