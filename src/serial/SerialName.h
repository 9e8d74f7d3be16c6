// The serial line a SERIALE value names: its port value (the number after the value's first
// three letters, less one, so COM1, USB1 and ACM1 all give 0), which the terminal drivers turn
// into the device number they open.
#pragma once

namespace SerialName {

// The highest port value a driver opens; a value outside 0..MAX_PORT_VALUE opens nothing.
constexpr int MAX_PORT_VALUE = 99;

// The number after the first three characters of seriale (leading digits, at most six, none
// read as 0) minus 1; -1 for a null or shorter text.
int portValueOf(const char* seriale);

// True when a port value names a device a driver may open.
bool opensDevice(int portValue);

}  // namespace SerialName
