// Fuzz target of the INI readers: the key-table reader under the payment and utility tables with
// their typed lookups, the flat reader of the utility INI and its key finder, and the card-range
// loader of Ranghi.ini with its lookup.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/IniDidazizo.h"
#include "config/IniFlat.h"
#include "config/IniRicariche.h"
#include "fuzz/FuzzHome.h"

namespace {

constexpr char kPaymentIni[] = "EMV_didazizo.ini";
constexpr char kCardRanges[] = "Ranghi.fuzz";
// Keys of the payment INI looked up by type, and of the utility INI by the flat key finder.
constexpr const char* kPaymentTexts[] = {"SERIALE", "POS", "IPSSASERVER", "AUTH_CODE_PATTERNS"};
constexpr const char* kPaymentNumbers[] = {"PORTASSASERVER", "TMO_IMPORTO", "PORT_POS"};
constexpr const char* kFlatKeys[] = {"DATI_CLIENTE", "DEBUG", "TCP_TMO", "ENC_KEY_GIFT", ""};
constexpr int kFlatValueSizes[] = {1, 3, 50};

void paymentIni(const std::string& path) {
    if (!Ini::Didazizo::leggiIni(path)) return;
    Ini::Didazizo::getTipoPos();
    Ini::Didazizo::getTipoScambioImporto();
    Ini::Didazizo::getSerialPortNumber();
    for (const char* key : kPaymentTexts) Ini::Didazizo::getIniValue<std::string>(key);
    for (const char* key : kPaymentNumbers) Ini::Didazizo::getIniValue<int>(key);
}

void utilityIni(const std::string& path) {
    if (!Ini::Ricariche::leggiIni(path)) return;
    using Ini::Ricariche;
    Ricariche::getIpMu();
    Ricariche::getPortMu();
    Ricariche::getIpMuBackup();
    Ricariche::getPortMuBackup();
    Ricariche::getIpVas();
    Ricariche::getPortVas();
    Ricariche::getIpVasBackup();
    Ricariche::getPortVasBackup();
    Ricariche::getRuppGift();
    Ricariche::getMerchantGift();
    Ricariche::getEncKeyGift();
    Ricariche::getEncAlgoGift();
    Ricariche::getRupp();
    Ricariche::getMerchant();
    Ricariche::getEncKey();
    Ricariche::getEncAlgo();
    Ricariche::getTcpTmo();
    Ricariche::getTcpRcvTmo();
}

void flatKeys(const std::uint8_t* data, std::size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    for (const char* key : kFlatKeys) {
        for (int outLen : kFlatValueSizes) {
            std::vector<char> out(static_cast<std::size_t>(outLen), '\0');
            Ini::Flat::argv_parse(text.data(), key, out.data(), outLen);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    paymentIni(fuzzsupport::writeHomeFile(kPaymentIni, data, size));
    // The flat reader takes the utility INI of the working directory, after the key table (its
    // fallbacks read it; without a usable table they raise and it gives 0).
    utilityIni(fuzzsupport::writeHomeFile(Ini::UTILITY_INI_FILE, data, size));
    Ini::Flat::leggiIni();
    flatKeys(data, size);
    fuzzsupport::lookUpCardRanges(fuzzsupport::writeHomeFile(kCardRanges, data, size));
    return 0;
}
