// Single-block DES over one process-wide key schedule: the block functions of the C-style
// message ciphers and of the notification link. No lock: a deskey and the des calls that use
// it must not interleave with another thread's.
#pragma once

#include "crypto/DesCore.h"

// The current key schedule, two words per round, as the rounds read it.
extern unsigned long Kns[DesCore::kScheduleWords];

// Builds the schedule of the 8-byte key into Kns: mode 1 deciphers, any other value enciphers.
void deskey(const unsigned char* key, int mode);

// One 8-byte block through DES with the current schedule (in and out may be the same).
void des(const unsigned char* in, unsigned char* out);

// Loads 32 prepared words as the current schedule.
void usekey(const unsigned long* from);

// Copies the current schedule out (32 words).
void cpkey(unsigned long* into);
