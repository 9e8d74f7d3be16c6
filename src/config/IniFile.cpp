// Key-table reader of key=value INI files and its typed lookups.
#include "config/IniFile.h"

#include <cctype>
#include <climits>
#include <fstream>

#include "base/UtilityText.h"
#include "config/IniLog.h"

namespace Ini {

// The same marker text also means "no default" in IniEntry. So a default equal to this text is
// never applied, and a stored value equal to it makes the fallback lookup go on to otherKey.
const char* const IniFile::ERROR_VALUE_STRING = "errrrr";

namespace {

const char* const TAG_MODULE = "[IniCommon]";
const char* const TAG_FUNCTION = "[leggiIni]";

// Splits one line into key and value; false for a line to skip.
bool splitLine(const std::string& line, std::string& key, std::string& value) {
    // Splits at the first '=', so "A=b=c" gives key "A" and value "b=c". The key is not trimmed,
    // so "KEY =x" stores "KEY ", which matches no table entry and is dropped.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    // On a CRLF file "KEY=\r" passes this check because '\r' follows the '=', so the line reaches
    // the trim below.
    if (eq + 1 >= line.size()) return false;  // nothing after '=': the key counts as absent
    key = line.substr(0, eq);
    value = line.substr(eq + 1);
    Utility::trimNewlinesAndCarriageReturns(value);  // blanks stay
    return true;
}

void storeLine(const std::string& line, const IniFile::KeyTable& table, IniFile::ValueMap& values) {
    std::string key;
    std::string value;
    if (!splitLine(line, key, value)) return;
    // The key table acts as a whitelist: lines whose key is not in it are logged at VERBOSE and
    // never stored.
    if (table.count(key) == 0) {
        detail::log(Log::LogGravity::VERBOSE, "%s %s Trovato chiave superflua '%s'", TAG_MODULE,
                    TAG_FUNCTION, key.c_str());
        return;
    }
    // A duplicate key overwrites the earlier one, so the last line in the file wins.
    values[key] = value;
    detail::log(Log::LogGravity::DEBUG, "%s %s Letto coppia chiave-valore '%s'-'%s'", TAG_MODULE,
                TAG_FUNCTION, key.c_str(), value.c_str());
}

bool allMandatoryPresent(const IniFile::KeyTable& table, const IniFile::ValueMap& values) {
    // Goes through every entry without stopping early, so each missing mandatory key gets its own
    // ERROR line.
    bool complete = true;
    for (const auto& item : table) {
        if (!item.second.obbligatorio || values.count(item.first) != 0) continue;
        detail::log(Log::LogGravity::ERROR, "Chiave obbligatoria non trovata (%s)",
                    item.first.c_str());
        complete = false;
    }
    return complete;
}

void applyDefaults(const IniFile::KeyTable& table, IniFile::ValueMap& values) {
    for (const auto& item : table) {
        const IniFile::IniEntry& entry = item.second;
        // Runs only after the mandatory check passed, so on a failed read values hold nothing but
        // the lines taken from the file.
        if (values.count(item.first) != 0) continue;
        // Entries without a default stay absent, so their lookups return the marker with a WARN
        // line.
        if (entry.valoreDefault == IniFile::ERROR_VALUE_STRING) continue;
        values[item.first] = entry.valoreDefault;
        detail::log(Log::LogGravity::VERBOSE,
                    entry.tipo == IniFile::INT
                        ? "%s %s Non ho trovato la chiave %s nel file INI. Assegno valore di "
                          "default (int) '%s'"
                        : "%s %s Non ho trovato la chiave %s nel file INI. Assegno valore di "
                          "default (str) '%s'",
                    TAG_MODULE, TAG_FUNCTION, item.first.c_str(), entry.valoreDefault.c_str());
    }
}

const std::string* findValue(const std::string& key, const IniFile::ValueMap& values) {
    const auto it = values.find(key);
    if (it != values.end()) return &it->second;
    detail::log(Log::LogGravity::WARN, "Chiave '%s' non trovata nel file INI", key.c_str());
    return nullptr;
}

}  // namespace

void IniFile::addToMappaChiave_Dati(KeyTable& table, const char* key, bool mandatory, DataType type,
                                    const char* defaultValue) {
    IniEntry entry;
    entry.obbligatorio = mandatory;
    entry.tipo = type;
    entry.valoreDefault = defaultValue != nullptr ? defaultValue : ERROR_VALUE_STRING;
    table[key] = entry;
}

bool IniFile::leggiIni_internal(const std::string& path, const KeyTable& table, ValueMap& values) {
    // Binary mode leaves '\r' in each line read by getline; splitLine's trim deals with it.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        detail::log(Log::LogGravity::WARN, "Config non trovata nel path %s", path.c_str());
        return false;
    }
    std::string line;
    while (std::getline(in, line)) storeLine(line, table, values);
    in.close();
    // On this failure path values are not cleared; the caller decides what to do with what was
    // stored.
    if (!allMandatoryPresent(table, values)) return false;
    applyDefaults(table, values);
    return true;
}

int IniFile::toInt(const char* text) {
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    // Only one sign is taken, so "+-5" reads as 0.
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    long long value = 0;
    // The limit is computed in long long because the negative limit 2147483648 does not fit an
    // int. For example "-99999999999" stops at 2147483648 and returns INT_MIN, while "99999999999"
    // returns 2147483647.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        value = value * 10 + (*p - '0');
        if (value > limit) {
            value = limit;
            break;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

template <>
int IniFile::getIniValue_internal<int>(const std::string& key, const ValueMap& values) {
    const std::string* value = findValue(key, values);
    // A stored "-999" cannot be told apart from a missing key, and a text such as "abc" gives 0,
    // not the marker.
    return value != nullptr ? toInt(value->c_str()) : ERROR_VALUE_INT;
}

template <>
std::string IniFile::getIniValue_internal<std::string>(const std::string& key,
                                                       const ValueMap& values) {
    const std::string* value = findValue(key, values);
    return value != nullptr ? *value : std::string(ERROR_VALUE_STRING);
}

template <>
int IniFile::getIniValue_orAnotherIniValue_internal<int>(const std::string& key,
                                                         const std::string& otherKey,
                                                         const ValueMap& values) {
    const int value = getIniValue_internal<int>(key, values);
    // The first lookup logs a WARN when key is missing even if otherKey then supplies the value.
    // For example, PORT1 absent and PORT_KESTRAMU=7000 gives 7000 with one WARN line.
    return value != ERROR_VALUE_INT ? value : getIniValue_internal<int>(otherKey, values);
}

template <>
std::string IniFile::getIniValue_orAnotherIniValue_internal<std::string>(
    const std::string& key, const std::string& otherKey, const ValueMap& values) {
    const std::string value = getIniValue_internal<std::string>(key, values);
    // When neither key is present the result is the marker, and two WARN lines are written.
    return value != ERROR_VALUE_STRING ? value
                                       : getIniValue_internal<std::string>(otherKey, values);
}

}  // namespace Ini
