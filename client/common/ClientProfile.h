// What differs between the two client libraries: file names, console texts and limits.
#pragma once

namespace client {

// Constant description of one client library (libvantor or libkelsid).
struct ClientProfile {
    // INI files tried in order (the second may be null).
    const char* iniNames[2];
    // Day log file: the date "%Y%m%d" followed by this suffix.
    const char* logSuffix;
    // Version tag of library log lines, one "%s" for the version text.
    const char* versionTagFormat;
    // Window of the field functions.
    int fieldWindow;
    // Whether the INI also carries COD_EAN_MAPPING.
    bool readsMapping;

    // Console texts of the library's INI read ("%s": the file name).
    const char* iniUnusableFormat;
    const char* debugMissingText;
    const char* mappingMissingText;

    // Socket: console text for an unusable INI ("%s": the file name), fixed log file name
    // (null: the library's day log), whether it logs the message texts and receive errors.
    const char* socketIniUnusableFormat;
    const char* socketDebugMissingText;
    const char* socketLogName;
    bool socketLogsMessages;

    // Header of the process list written after a failed exchange.
    const char* processHeader;
};

extern const ClientProfile kVantorProfile;
extern const ClientProfile kKelsidProfile;

// Runtime of one loaded library: its constant profile and its exported globals.
struct ClientContext {
    const ClientProfile& profile;
    const char* dir;      // the exported `path` (working directory)
    const char* version;  // text of the version tag
    bool& debugFile;      // exported `_debug_file`
    bool& iniRead;        // exported `_letto_ini`
    int* mappingEnabled;  // exported `MappingEnabled` (libvantor), else null
};

// Size of the exported `path` buffer.
constexpr int kPathSize = 100;
// Size of the exported `versione` buffer.
constexpr int kVersionSize = 10;

}  // namespace client
