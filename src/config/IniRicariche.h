// Key table and getters of the utility INI: MU and VAS host addresses, keys and time-outs.
#pragma once

#include <string>

#include "config/IniFile.h"

namespace Ini {

// File names of the utility INI in the working directory: the first, else the second.
constexpr char UTILITY_INI_FILE[] = "QX7_MU_ricariche.ini";
constexpr char UTILITY_INI_FILE_ALT[] = "MU_ricariche.ini";

class Ricariche {
  public:
    static IniFile::KeyTable mappaChiave_Dati;
    static IniFile::ValueMap chiaviValori;
    static bool isInitialized;

    // Empties both maps and fills the key table.
    static void initialize();
    // Reads the file at path against the key table; true when it was read.
    static bool leggiIni(const std::string& path);

    // Lookups; each throws std::runtime_error "CONFIG (MU) NON INIZIALIZZATA" until a read
    // succeeded.
    template <typename T>
    static T getIniValue(const std::string& key);
    template <typename T>
    static T getIniValue_orAnotherIniValue(const std::string& key, const std::string& otherKey);

    static std::string getIpMu();
    static int getPortMu();
    static std::string getIpMuBackup();
    static int getPortMuBackup();
    static std::string getIpVas();
    static int getPortVas();
    static std::string getIpVasBackup();
    static int getPortVasBackup();

    static std::string getRuppGift();
    static std::string getMerchantGift();
    static std::string getEncKeyGift();
    static std::string getEncAlgoGift();

    static std::string getRupp();
    static std::string getMerchant();
    static std::string getEncKey();
    static std::string getEncAlgo();

    // Host connect time-out in milliseconds; 5000 when absent or negative.
    static int getTcpTmo();
    // Wait before each host receive in seconds; 30 when absent or negative.
    static int getTcpRcvTmo();
};

template <>
int Ricariche::getIniValue<int>(const std::string& key);
template <>
std::string Ricariche::getIniValue<std::string>(const std::string& key);
template <>
int Ricariche::getIniValue_orAnotherIniValue<int>(const std::string& key,
                                                  const std::string& otherKey);
template <>
std::string Ricariche::getIniValue_orAnotherIniValue<std::string>(const std::string& key,
                                                                  const std::string& otherKey);

}  // namespace Ini
