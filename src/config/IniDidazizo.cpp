// Key table and getters of the payment INI.
#include "config/IniDidazizo.h"

#include <stdexcept>

#include "config/IniLog.h"

namespace Ini {

// Key definitions, read values and the ready flag, shared by all Didazizo calls. The getters throw
// until leggiIni has set the flag.
IniFile::KeyTable Didazizo::mappaChiave_Dati;
IniFile::ValueMap Didazizo::chiaviValori;
bool Didazizo::isInitialized = false;

namespace {

// Text of the std::runtime_error thrown by the getters before a successful read.
const char* const NOT_INITIALIZED = "CONFIG (EMV) NON INIZIALIZZATA";

// One INI key as initialize hands it to IniFile::addToMappaChiave_Dati. A null default differs
// from "", which is a default of empty text.
struct KeyRow {
    const char* key;
    bool mandatory;
    IniFile::DataType type;
    const char* defaultValue;  // null: no default
};

// Short names keep each table row on one line.
const IniFile::DataType S = IniFile::STRING;
const IniFile::DataType I = IniFile::INT;

// In every row a mandatory key has a null default and an optional key has a default text.
const KeyRow KEY_TABLE[] = {
    {"SERIALE", true, S, nullptr},
    {"DEBUG", false, S, "N"},
    {"POS", true, S, nullptr},
    {"GRASSETTO", false, S, ""},
    {"NORMALE", false, S, ""},
    {"CONFERMA_IMPORTO", false, I, ""},
    {"STAMPA_TR_KO_CASSA", false, I, "0"},
    {"TMO_IMPORTO", false, I, "30"},
    {"TMO_PAGAMENTO", false, I, "60"},
    {"TMO_STORNO", false, I, "60"},
    {"TMO_TOTALI", false, I, "90"},
    {"TMO_CHIUSURA", false, I, "90"},
    {"ABIL_CHIUS_SCON", false, I, "0"},
    {"ABIL_SCON_DETT", false, I, "0"},
    {"TMO_ATT_CHIUS_SCON", false, I, "0"},
    {"STAMPANTE_BACKUP", false, I, "0"},
    {"IPSSASERVER", true, S, nullptr},
    {"PORTASSASERVER", true, I, nullptr},
    {"SSA_NOTIFICATIONS", true, I, nullptr},
    {"PENDING_FILE_SIZE_MB", false, I, "1"},
    {"DELAY_PENDING_TRAN_MSEC", false, I, "0"},
    {"TMO_PAGAMENTO_DTP", false, I, "60"},
    {"TMO_PAGAMENTO_ADV", false, I, "65"},
    {"ENABLED_TRANSID_VARIATION", false, I, "0"},
    {"RUPP_ECOMM", false, S, ""},
    {"TIPO_SCAMBIO_IMPORTO", true, S, nullptr},
    {"IP_POS", true, S, nullptr},
    {"PORT_POS", false, I, ""},
    {"PORT_POS_BPE", true, I, nullptr},
    {"AUTH_CODE_PATTERNS", false, S, ""},
    {"ENABLE_RETRY_ESITO", false, I, "0"},
    {"BPE_PROTOCOL_V2", false, I, "0"},
    {"TMO_BPE", false, I, "60"},
    {"NUM_PAGAMENTI_TOT_CHI_RECEIPT", false, I, "0"},
    {"SHOW_QRCODE_POS", false, I, "1"},
    {"PORTA_PELPAYMGR", false, I, "50001"},
};

// A type number is its index + 1 here, so "INGENICO" is 1 and "GEMALTO" is 5. Reordering these
// names changes the numbers.
const char* const TIPO_POS_NAMES[] = {"INGENICO", "PELVORIA", "VERIFONE_VX", "CASTLES_PROT",
                                      "GEMALTO"};
const int TIPO_POS_COUNT = sizeof(TIPO_POS_NAMES) / sizeof(TIPO_POS_NAMES[0]);

// Results of getTipoScambioImporto. Any other value of the key gives 0.
const int SCAMBIO_ETHERNET = 1;
const int SCAMBIO_RS232 = 2;
// Text that getSerialPortNumber looks for and removes from SERIALE before reading the number.
const char* const SERIAL_PREFIX = "COM";

void requireInitialized() {
    if (!Didazizo::isInitialized) throw std::runtime_error(NOT_INITIALIZED);
}

}  // namespace

// Called by leggiIni before each read. Both maps are rebuilt from KEY_TABLE every time.
void Didazizo::initialize() {
    // Values of an earlier read never survive into a new one.
    mappaChiave_Dati.clear();
    chiaviValori.clear();
    for (const KeyRow& row : KEY_TABLE)
        IniFile::addToMappaChiave_Dati(mappaChiave_Dati, row.key, row.mandatory, row.type,
                                       row.defaultValue);
}

bool Didazizo::leggiIni(const std::string& path) {
    detail::log(Log::LogGravity::INFO, "%s %s Leggo Config EMV in path %s", "[iniDidazizo]",
                "[leggiIni]", path.c_str());
    initialize();
    // The flag takes this read's result, so a failed re-read makes the getters throw even after an
    // earlier success, because the old values are already cleared.
    isInitialized = IniFile::leggiIni_internal(path, mappaChiave_Dati, chiaviValori);
    detail::log(Log::LogGravity::INFO, "%s %s Config inizializzata -> %s", "[iniDidazizo]",
                "[leggiIni]", isInitialized ? "true" : "false");
    return isInitialized;
}

// Both specializations check the flag, then read from chiaviValori.
template <>
int Didazizo::getIniValue<int>(const std::string& key) {
    requireInitialized();
    return IniFile::getIniValue_internal<int>(key, chiaviValori);
}

template <>
std::string Didazizo::getIniValue<std::string>(const std::string& key) {
    requireInitialized();
    return IniFile::getIniValue_internal<std::string>(key, chiaviValori);
}

namespace {
// Upper bound on the type numbers getTipoPos will return. It stays at kTipoPosUtility unless
// setKnownTipoPos changes it.
int gKnownTipoPos = Didazizo::kTipoPosUtility;
}

int Didazizo::getTipoPos() {
    return tipoPosFromName(getIniValue<std::string>("POS"), gKnownTipoPos);
}

void Didazizo::setKnownTipoPos(int lastKnownType) {
    gKnownTipoPos = lastKnownType;
}

// The search stops at lastKnownType as well as at the table's end. With lastKnownType 2,
// "PELVORIA" gives 2 but "VERIFONE_VX" gives 0. Matching is exact and case-sensitive.
int Didazizo::tipoPosFromName(const std::string& pos, int lastKnownType) {
    for (int i = 0; i < TIPO_POS_COUNT && i < lastKnownType; ++i)
        if (pos == TIPO_POS_NAMES[i]) return i + 1;
    return 0;
}

int Didazizo::getTipoScambioImporto() {
    const std::string value = getIniValue<std::string>("TIPO_SCAMBIO_IMPORTO");
    if (value == "ETHERNET") return SCAMBIO_ETHERNET;
    if (value == "RS232") return SCAMBIO_RS232;
    return 0;
}

// "COM3" has "COM" erased and "3" is converted by IniFile::toInt. Only the first "COM" is removed.
// A value without it gives IniFile::ERROR_VALUE_INT.
int Didazizo::getSerialPortNumber() {
    std::string value = getIniValue<std::string>("SERIALE");
    const size_t at = value.find(SERIAL_PREFIX);
    if (at == std::string::npos) return IniFile::ERROR_VALUE_INT;
    value.erase(at, std::char_traits<char>::length(SERIAL_PREFIX));
    return IniFile::toInt(value.c_str());
}

}  // namespace Ini
