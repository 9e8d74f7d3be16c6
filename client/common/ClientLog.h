// Log files of the client libraries: the library's day log and the socket log.
#pragma once

#include "client/common/ClientProfile.h"

namespace client {

// Size of a log file name buffer.
constexpr int kLogNameSize = 2 * kPathSize;

// Name of the library's day log: dir "/" + local date "%Y%m%d" + the profile's suffix.
bool dayLogFileName(const ClientProfile& profile, const char* dir, char* out, int outSize);

// Appends one line: "\n", local time "%Y-%m-%d %H:%M:%S", ".%03ld ", then tag and text, in one
// write to a file opened for appending (created with mode 0666). A failed open loses the line.
// Every card number of the text is written masked (CardMask): whatever the level of the line.
void appendLogLine(const char* fileName, const char* tag, const char* text);

// The library's `logga`: loads the INI flags, then writes the line when force is non-zero or
// DEBUG is on. Without a usable INI it prints "Errore LeggiIni" and writes nothing.
void writeLibraryLog(const ClientContext& ctx, const char* text, int force);

}  // namespace client
