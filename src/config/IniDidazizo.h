// Key table and getters of the payment INI: terminal type and link, time-outs, SSA host.
#pragma once

#include <string>

#include "config/IniFile.h"

namespace Ini {

class Didazizo {
  public:
    static IniFile::KeyTable mappaChiave_Dati;
    static IniFile::ValueMap chiaviValori;
    static bool isInitialized;

    // Empties both maps and fills the key table.
    static void initialize();
    // Reads the file at path against the key table; true when it was read with every
    // mandatory key.
    static bool leggiIni(const std::string& path);

    // Lookups; each throws std::runtime_error "CONFIG (EMV) NON INIZIALIZZATA" until a read
    // succeeded.
    template <typename T>
    static T getIniValue(const std::string& key);

    // Terminal type from POS: "INGENICO" 1, "PELVORIA" 2, "VERIFONE_VX" 3, "CASTLES_PROT" 4,
    // "GEMALTO" 5 (exact comparison), counting only the names the program knows
    // (setKnownTipoPos); 0 for any other text.
    static int getTipoPos();
    // How many of the terminal names above the program knows: kTipoPosUtility (the default)
    // or kTipoPosAll. Set once at start-up, before any other thread runs.
    static void setKnownTipoPos(int lastKnownType);
    static constexpr int kTipoPosUtility = 3;
    static constexpr int kTipoPosAll = 5;
    // Number of pos among the terminal names, counting only the first lastKnownType names;
    // 0 for any other text.
    static int tipoPosFromName(const std::string& pos, int lastKnownType);
    // Terminal link from TIPO_SCAMBIO_IMPORTO: "ETHERNET" 1, "RS232" 2, else 0.
    static int getTipoScambioImporto();
    // SERIALE without its first "COM", as a number (COM3 gives 3); -999 without "COM".
    static int getSerialPortNumber();
};

template <>
int Didazizo::getIniValue<int>(const std::string& key);
template <>
std::string Didazizo::getIniValue<std::string>(const std::string& key);

}  // namespace Ini
