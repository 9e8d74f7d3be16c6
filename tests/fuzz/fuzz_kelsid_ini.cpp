// Fuzz target of kelsid's flat reader: the bytes as EMV_didazizo.ini for the reader (from empty
// globals each run, the notification database set-up included), and as text for its key finder
// with value buffers of exactly their width.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "config/IniDidazizo.h"
#include "fuzz/FuzzHome.h"
#include "kelsid/setup/KelsidConstants.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"

namespace {

// Keys of the reader, a key inside another key's name, and degenerate keys.
constexpr const char* kKeys[] = {"SERIALE=", "DEBUG=", "TMO_PAGAMENTO=", "IP_POS=", "A=", "=", ""};
constexpr int kValueSizes[] = {0, 1, 2, 7, 10, 500};

bool setUp() {
    Log::Pinpad::replace(std::make_shared<fuzzsupport::DiscardLogger>());
    Ini::Didazizo::setKnownTipoPos(Ini::Didazizo::kTipoPosAll);
    return true;
}

// A text global must stay terminated within its width.
template <std::size_t N>
void requireTerminated(const char (&text)[N]) {
    if (std::memchr(text, '\0', N) == nullptr) __builtin_trap();
}

void readFile(const std::uint8_t* data, std::size_t size) {
    KelsidIni::reset();
    fuzzsupport::writeHomeFile(CONFFILE, data, size);
    if (KelsidIni::leggiIni() != 1) return;
    requireTerminated(SERIAL_PORT);
    requireTerminated(grassetto);
    requireTerminated(normale);
    requireTerminated(conferma_Importo);
    requireTerminated(STAMPA_TR_KO_CASSA);
    requireTerminated(IP_SSA_SERVER);
    requireTerminated(RUPP_ECOMM);
    requireTerminated(IP_POS);
    requireTerminated(AUTH_CODE_PATTERNS);
    if (TIPO_SCAMBIO_IMPORTO != KelsidIni::SCAMBIO_RS232 &&
        TIPO_SCAMBIO_IMPORTO != KelsidIni::SCAMBIO_ETHERNET)
        __builtin_trap();
    if (KelsidIni::leggiIni() != 1) __builtin_trap();  // read once: a second call succeeds
}

void findKeys(const std::uint8_t* data, std::size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    for (const char* key : kKeys) {
        for (int width : kValueSizes) {
            std::unique_ptr<char[]> value(new char[static_cast<std::size_t>(width)]());
            KelsidIni::argv_parse(text.data(), key, value.get(), width);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = setUp();
    (void)ready;
    readFile(data, size);
    KelsidIni::terminalType();
    findKeys(data, size);
    return 0;
}
