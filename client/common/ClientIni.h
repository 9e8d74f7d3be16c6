// KEY=VALUE scanner, INI reading and the INI flags of a client library.
#pragma once

#include "client/common/ClientProfile.h"

namespace client {

// Results of scanKeyValue.
constexpr int kKeyNotFound = 0;
constexpr int kKeyFound = 1;
constexpr int kValueTooLong = 8;

// Longest key the scanner compares.
constexpr int kMaxKeyLength = 49;
// An INI text is usable when it has 1 to kIniLimit - 1 bytes.
constexpr int kIniLimit = 1024;
// The product-code mapping file is usable with 1 to kMappingLimit - 1 bytes.
constexpr int kMappingLimit = 3500;
constexpr const char* kMappingFile = "Ean_Mapping.txt";

// Looks key up in NUL-terminated KEY=VALUE lines and copies its value into value (a zeroed
// buffer of max bytes). Returns kKeyFound, kValueTooLong (value holds its first max - 1
// characters) or kKeyNotFound (value untouched; also for a key with an empty value).
int scanKeyValue(const char* text, const char* key, char* value, int max);

// Builds dir "/" name into out (bounded). False when it does not fit.
bool joinPath(const char* dir, const char* name, char* out, int outSize);

// Reads at most limit bytes of the file into text (limit + 1 bytes). Returns the count read,
// 0 when the file cannot be opened. The text is NUL-terminated.
int readSmallFile(const char* fileName, char* text, int limit);

// Reads the library's INI into text (kIniLimit + 1 bytes), trying the profile's names in order.
// fileName receives the last name tried. True when a usable text was read.
bool readIniText(const ClientProfile& profile, const char* dir, char* text, char* fileName,
                 int fileNameSize);

// Loads the INI flags once (the library's `leggiIni`): 1 loaded, 0 the INI cannot be used.
int loadIniFlags(const ClientContext& ctx);

// Looks a product code up in Ean_Mapping.txt: 1 with the mapped code (at most 8 characters,
// terminated) in mapped, 0 when it is not mapped (mapped untouched).
int readMapping(const char* dir, const char* productCode, char* mapped);

}  // namespace client
