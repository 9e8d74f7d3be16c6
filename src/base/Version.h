// The program version built into both servers.
#pragma once

// Version text of the programs; only digits and points (checked at start-up).
inline constexpr char VER_TXT[] = "2.0.2.4";
