// Key-table reader of key=value INI files: known keys, mandatory keys, defaults, typed lookups.
#pragma once

#include <map>
#include <string>

#include "log/ILogger.h"

namespace Ini {

class IniFile {
  public:
    enum DataType { STRING = 0, INT = 1 };

    struct IniEntry {
        bool obbligatorio = false;
        DataType tipo = STRING;
        std::string valoreDefault = ERROR_VALUE_STRING;
    };

    using KeyTable = std::map<std::string, IniEntry>;
    using ValueMap = std::map<std::string, std::string>;

    // Marker of a missing text, and of an entry without default.
    static const char* const ERROR_VALUE_STRING;  // "errrrr"
    // Result of a missing integer.
    static const int ERROR_VALUE_INT = -999;

    // Puts an entry into a key table; a null default stands for "no default".
    static void addToMappaChiave_Dati(KeyTable& table, const char* key, bool mandatory,
                                      DataType type, const char* defaultValue);

    // Reads path into values; true only when every mandatory key was found.
    static bool leggiIni_internal(const std::string& path, const KeyTable& table, ValueMap& values);

    // Typed lookup: the value, or the marker (-999 / "errrrr") with a WARN line.
    template <typename T>
    static T getIniValue_internal(const std::string& key, const ValueMap& values);

    // Lookup of key, falling back to otherKey when key gives the marker.
    template <typename T>
    static T getIniValue_orAnotherIniValue_internal(const std::string& key,
                                                    const std::string& otherKey,
                                                    const ValueMap& values);

    // Where the readers' log lines go: the HOST logger (Log::Host) by default; a program
    // whose HOST-tagged logger is another object names it here before the first read.
    using LogSink = void (*)(Log::LogGravity::Value level, const std::string& text);
    static void setLogSink(LogSink sink);

    // Leading decimal digits with optional sign, as atoi reads them, clamped to the int
    // range; 0 when there are none.
    static int toInt(const char* text);
};

template <>
int IniFile::getIniValue_internal<int>(const std::string& key, const ValueMap& values);
template <>
std::string IniFile::getIniValue_internal<std::string>(const std::string& key,
                                                       const ValueMap& values);
template <>
int IniFile::getIniValue_orAnotherIniValue_internal<int>(const std::string& key,
                                                         const std::string& otherKey,
                                                         const ValueMap& values);
template <>
std::string IniFile::getIniValue_orAnotherIniValue_internal<std::string>(
    const std::string& key, const std::string& otherKey, const ValueMap& values);

}  // namespace Ini
