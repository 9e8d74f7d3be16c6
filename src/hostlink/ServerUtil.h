// String functions of the host links: each forwards to the core function of the same name.
#pragma once

#include <string>
#include <vector>

namespace Server {

class Util {
  public:
    Util() = delete;

    // Host check value (byte sum modulo 65536, then modulo 97) over every byte of text.
    static int calcolaMac(const std::string& text);
    // The same over exactly len bytes of data.
    static int calcolaMac(int len, char* data);
    // Field n (from 1) of src, ';'-separated, 2500-byte window, as getFieldCSV.
    static bool getFieldCSV(int n, char* src, char* dst, int dstLen);
    static bool getFieldCSV(int n, char* src, char* dst, int dstLen, char sep);
    // Every occurrence of from replaced in place (8000-byte work copy), as replace.
    static int replace(char* buf, const char* from, const char* to);
    static std::string to_string(int n);
    static std::vector<std::string> splitCSV(const std::string& text, char sep);
};

}  // namespace Server
