// Terminal type of the payment INI as the utility server knows it (three terminal names).
#include "config/IniDidazizo.h"

namespace Ini {

namespace {
const int VANTOR_KNOWN_TIPO_POS = 3;  // INGENICO, PELVORIA, VERIFONE_VX
}

int Didazizo::getTipoPos() {
    return tipoPosFromName(getIniValue<std::string>("POS"), VANTOR_KNOWN_TIPO_POS);
}

}  // namespace Ini
