// The servers' command line: the usage text, the version option and the options they read.
#pragma once

namespace CommandLine {

// More command-line words than this, the program name included, get the usage text.
constexpr int kMaxWords = 7;

// Writes the usage text naming name, with the program's default directory, on the error
// stream and ends the process with status 0.
[[noreturn]] void usage(const char* name, const char* defaultDirectory);

// What a program does with an option it does not read; it ends the process.
using BadOption = void (*)(int argc, char** argv);

// Reads the options in order: -V prints "Versione: " and the version and ends with status 0,
// -D sets _debug, -l sets *logLevel; any other option, or -l without its value, calls
// badOption.
void readOptions(int argc, char** argv, int* logLevel, BadOption badOption);

}  // namespace CommandLine
