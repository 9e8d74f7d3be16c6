// Key table and getters of the utility INI.
#include "config/IniRicariche.h"

#include <stdexcept>

#include "config/IniLog.h"

namespace Ini {

// These three statics are shared by every getter and rewritten by each call to leggiIni.
IniFile::KeyTable Ricariche::mappaChiave_Dati;
IniFile::ValueMap Ricariche::chiaviValori;
bool Ricariche::isInitialized = false;

namespace {

// Every getter throws this text until isInitialized is true.
const char* const NOT_INITIALIZED = "CONFIG (MU) NON INIZIALIZZATA";
const int DEFAULT_TCP_TMO_MS = 5000;
const int DEFAULT_TCP_RCVTMO_S = 30;

// Every key is optional and has no default. So leggiIni_internal succeeds whenever the file opens,
// and absent keys stay out of chiaviValori.
const char* const TEXT_KEYS[] = {
    "IP1",          "IP2",
    "IP3",          "IP4",
    "IP_KESTRAMU",  "IP_KESTRAMU_BACKUP",
    "IP_KESTRAVAS", "IP_KESTRAVAS_BACKUP",
    "RUPP_GIFT",    "MERCHANT_SERVER_GIFT",
    "ENC_KEY_GIFT", "ENCRYPTION_ALGO_GIFT",
    "RUPP",         "MERCHANT_SERVER",
    "ENC_KEY",      "ENCRYPTION_ALGO",
};
// The INT type changes only the wording of the default log line in applyDefaults, and these
// entries never reach it because they have no default.
const char* const INT_KEYS[] = {
    "PORT1",          "PORT2",
    "PORT3",          "PORT4",
    "PORT_KESTRAMU",  "PORT_KESTRAMU_BACKUP",
    "PORT_KESTRAVAS", "PORT_KESTRAVAS_BACKUP",
    "TCP_TMO",        "TCP_RCVTMO",
};

// Called first by every getter, so no lookup reads chiaviValori before a successful read.
void requireInitialized() {
    if (!Ricariche::isInitialized) throw std::runtime_error(NOT_INITIALIZED);
}

// An absent key yields the marker -999, which is negative and so becomes the fallback. For example
// TCP_TMO absent gives 5000, while "0" stays 0.
int nonNegativeOr(int value, int fallback) {
    return value < 0 ? fallback : value;
}

}  // namespace

// Clearing chiaviValori before a re-read keeps keys from an earlier file from surviving into the
// new one.
void Ricariche::initialize() {
    mappaChiave_Dati.clear();
    chiaviValori.clear();
    for (const char* key : TEXT_KEYS)
        IniFile::addToMappaChiave_Dati(mappaChiave_Dati, key, false, IniFile::STRING, nullptr);
    for (const char* key : INT_KEYS)
        IniFile::addToMappaChiave_Dati(mappaChiave_Dati, key, false, IniFile::INT, nullptr);
}

bool Ricariche::leggiIni(const std::string& path) {
    detail::log(Log::LogGravity::INFO, "%s %s Leggo Config MU in path %s", "[iniRicariche]",
                "[leggiIni]", path.c_str());
    initialize();
    // A failed re-read, such as a missing file, sets this to false. Every getter then throws even
    // if an earlier read succeeded.
    isInitialized = IniFile::leggiIni_internal(path, mappaChiave_Dati, chiaviValori);
    detail::log(Log::LogGravity::INFO, "%s %s Config inizializzata -> %s", "[iniRicariche]",
                "[leggiIni]", isInitialized ? "true" : "false");
    return isInitialized;
}

template <>
int Ricariche::getIniValue<int>(const std::string& key) {
    requireInitialized();
    return IniFile::getIniValue_internal<int>(key, chiaviValori);
}

template <>
std::string Ricariche::getIniValue<std::string>(const std::string& key) {
    requireInitialized();
    return IniFile::getIniValue_internal<std::string>(key, chiaviValori);
}

template <>
int Ricariche::getIniValue_orAnotherIniValue<int>(const std::string& key,
                                                  const std::string& otherKey) {
    requireInitialized();
    return IniFile::getIniValue_orAnotherIniValue_internal<int>(key, otherKey, chiaviValori);
}

template <>
std::string Ricariche::getIniValue_orAnotherIniValue<std::string>(const std::string& key,
                                                                  const std::string& otherKey) {
    requireInitialized();
    return IniFile::getIniValue_orAnotherIniValue_internal<std::string>(key, otherKey,
                                                                        chiaviValori);
}

// Each host getter prefers the numbered key and falls back to the named one. For example IP1
// absent and IP_KESTRAMU present returns the latter; neither present returns "errrrr".
std::string Ricariche::getIpMu() {
    return getIniValue_orAnotherIniValue<std::string>("IP1", "IP_KESTRAMU");
}
int Ricariche::getPortMu() {
    return getIniValue_orAnotherIniValue<int>("PORT1", "PORT_KESTRAMU");
}
std::string Ricariche::getIpMuBackup() {
    return getIniValue_orAnotherIniValue<std::string>("IP2", "IP_KESTRAMU_BACKUP");
}
int Ricariche::getPortMuBackup() {
    return getIniValue_orAnotherIniValue<int>("PORT2", "PORT_KESTRAMU_BACKUP");
}
std::string Ricariche::getIpVas() {
    return getIniValue_orAnotherIniValue<std::string>("IP3", "IP_KESTRAVAS");
}
int Ricariche::getPortVas() {
    return getIniValue_orAnotherIniValue<int>("PORT3", "PORT_KESTRAVAS");
}
std::string Ricariche::getIpVasBackup() {
    return getIniValue_orAnotherIniValue<std::string>("IP4", "IP_KESTRAVAS_BACKUP");
}
int Ricariche::getPortVasBackup() {
    return getIniValue_orAnotherIniValue<int>("PORT4", "PORT_KESTRAVAS_BACKUP");
}

// The gift getters fall back to the matching non-gift key, so a file without gift keys reuses the
// MU settings.
std::string Ricariche::getRuppGift() {
    return getIniValue_orAnotherIniValue<std::string>("RUPP_GIFT", "RUPP");
}
std::string Ricariche::getMerchantGift() {
    return getIniValue_orAnotherIniValue<std::string>("MERCHANT_SERVER_GIFT", "MERCHANT_SERVER");
}
std::string Ricariche::getEncKeyGift() {
    return getIniValue_orAnotherIniValue<std::string>("ENC_KEY_GIFT", "ENC_KEY");
}
std::string Ricariche::getEncAlgoGift() {
    return getIniValue_orAnotherIniValue<std::string>("ENCRYPTION_ALGO_GIFT", "ENCRYPTION_ALGO");
}

// Unlike the gift getters these have no fallback: an absent key returns "errrrr".
std::string Ricariche::getRupp() {
    return getIniValue<std::string>("RUPP");
}
std::string Ricariche::getMerchant() {
    return getIniValue<std::string>("MERCHANT_SERVER");
}
std::string Ricariche::getEncKey() {
    return getIniValue<std::string>("ENC_KEY");
}
std::string Ricariche::getEncAlgo() {
    return getIniValue<std::string>("ENCRYPTION_ALGO");
}

// Absent or negative values both give the default. A value that is not a number gives 0 through
// toInt and is kept as 0.
int Ricariche::getTcpTmo() {
    return nonNegativeOr(getIniValue<int>("TCP_TMO"), DEFAULT_TCP_TMO_MS);
}
int Ricariche::getTcpRcvTmo() {
    return nonNegativeOr(getIniValue<int>("TCP_RCVTMO"), DEFAULT_TCP_RCVTMO_S);
}

}  // namespace Ini
