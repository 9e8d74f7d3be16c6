// Flat reader of the utility INI and its key finder.
#include "config/IniFlat.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "base/ConsoleTrace.h"
#include "base/WorkDir.h"
#include "config/IniFile.h"
#include "config/IniRicariche.h"

int tcp_tmo = 0;
int tcp_rcvtmo = 0;
char datiCliente[Ini::Flat::DATI_CLIENTE_SIZE] = {0};
bool _rotate_logs = false;
char ENCRYPTION_ALGO[Ini::Flat::ENCRYPTION_ALGO_SIZE] = {0};
char SERVICE_PROVIDER_GIFT[Ini::Flat::SERVICE_PROVIDER_GIFT_SIZE] = {0};
char Enc_Key_gift[Ini::Flat::ENC_KEY_GIFT_SIZE] = {0};
char ENCRYPTION_ALGO_GIFT[Ini::Flat::ENCRYPTION_ALGO_SIZE] = {0};
char PELVORIA_BUONO[Ini::Flat::PELVORIA_BUONO_SIZE] = {0};
char BUONO_SERVICE_PROVIDER[Ini::Flat::BUONO_SERVICE_PROVIDER_SIZE] = {0};
char PROVIDER_ACT[Ini::Flat::PROVIDER_ACT_SIZE] = {0};
char IP_SERVER_NEW_PROTOCOL_EN[Ini::Flat::IP_NEW_PROTOCOL_SIZE] = {0};
int PORTA_SERVER_NEW_PROTOCOL_EN = 0;
char IP_SERVER_NEW_PROTOCOL_EN_BU[Ini::Flat::IP_NEW_PROTOCOL_SIZE] = {0};
int PORTA_SERVER_NEW_PROTOCOL_EN_BU = 0;

namespace Ini {
namespace Flat {

namespace {

const int FILE_BUFFER_SIZE = 3000;  // a file that fills it is refused
const int WORK_SIZE = 50;           // key values are handled in buffers of this size
const int NUMBER_SIZE = 5;          // TCP_TMO and TCP_RCVTMO: at most 4 digits
const int FLAG_SIZE = 3;            // DEBUG and ROTATELOGS: at most 2 characters
const int FILE_PATH_SIZE = 256;

const int DEFAULT_TCP_TMO_MS = 5000;
const int DEFAULT_TCP_RCVTMO_S = 30;
const char* const ALGO_TDES = "TDES";
const char* const ALGO_DES = "DES";
const char* const DEFAULT_PROVIDER_GIFT = "EURONET";

bool isLineEnd(char c) {
    return c == '\n' || c == '\r' || c == '\0';
}

// Copies the value up to its line end; 8 when it does not fit in outLen-1 characters.
int copyValue(const char* value, char* out, int outLen) {
    if (outLen < 1) return ARGV_TOO_LONG;
    int n = 0;
    for (; !isLineEnd(value[n]); ++n) {
        if (n == outLen - 1) {
            out[n] = '\0';
            return ARGV_TOO_LONG;
        }
        out[n] = value[n];
    }
    out[n] = '\0';
    return ARGV_FOUND;
}

// Reads at most FILE_BUFFER_SIZE bytes of a file of the working directory; the count read
// (0 when the file cannot be opened).
int readFile(const char* name, char* text) {
    char filePath[FILE_PATH_SIZE];
    std::snprintf(filePath, sizeof filePath, "%s/%s", WorkDir::path(), name);
    std::FILE* file = std::fopen(filePath, "rb");
    if (file == nullptr) return 0;
    const size_t count = std::fread(text, 1, FILE_BUFFER_SIZE, file);
    std::fclose(file);
    return static_cast<int>(count);
}

bool usable(int count) {
    return count > 0 && count < FILE_BUFFER_SIZE;
}

// Loads the first usable utility INI into text (terminated); false when there is none.
bool loadText(char* text) {
    int count = readFile(Ini::UTILITY_INI_FILE, text);
    if (!usable(count)) count = readFile(Ini::UTILITY_INI_FILE_ALT, text);
    if (!usable(count)) return false;
    text[count] = '\0';
    return true;
}

// Copies a fallback text into a global; one that does not fit leaves the global empty.
void copyFallback(char* dst, size_t dstSize, const std::string& value) {
    std::memset(dst, 0, dstSize);
    if (value.size() < dstSize) std::memcpy(dst, value.c_str(), value.size());
}

// Looks key up into a global of dstSize bytes; true when the value fits there.
bool readText(const char* text, const char* key, char* dst, int dstSize) {
    std::memset(dst, 0, static_cast<size_t>(dstSize));
    if (argv_parse(text, key, dst, dstSize) == ARGV_FOUND) return true;
    std::memset(dst, 0, static_cast<size_t>(dstSize));
    return false;
}

// Looks a number up with a value limit of outLen-1 characters.
bool readNumber(const char* text, const char* key, int outLen, int& value) {
    char work[WORK_SIZE] = {0};
    if (argv_parse(text, key, work, outLen) != ARGV_FOUND) return false;
    value = IniFile::toInt(work);
    return true;
}

bool readFlag(const char* text, const char* key, bool& flag) {
    char work[WORK_SIZE] = {0};
    if (argv_parse(text, key, work, FLAG_SIZE) != ARGV_FOUND) return false;
    flag = work[0] == 'Y' || work[0] == 'y';
    return true;
}

void clearGlobals() {
    tcp_tmo = 0;
    tcp_rcvtmo = 0;
    std::memset(datiCliente, 0, sizeof datiCliente);
    _debug_file = false;
    _rotate_logs = false;
    std::memset(ENCRYPTION_ALGO, 0, sizeof ENCRYPTION_ALGO);
    std::memset(SERVICE_PROVIDER_GIFT, 0, sizeof SERVICE_PROVIDER_GIFT);
    std::memset(Enc_Key_gift, 0, sizeof Enc_Key_gift);
    std::memset(ENCRYPTION_ALGO_GIFT, 0, sizeof ENCRYPTION_ALGO_GIFT);
    std::memset(PELVORIA_BUONO, 0, sizeof PELVORIA_BUONO);
    std::memset(BUONO_SERVICE_PROVIDER, 0, sizeof BUONO_SERVICE_PROVIDER);
    std::memset(PROVIDER_ACT, 0, sizeof PROVIDER_ACT);
    std::memset(IP_SERVER_NEW_PROTOCOL_EN, 0, sizeof IP_SERVER_NEW_PROTOCOL_EN);
    PORTA_SERVER_NEW_PROTOCOL_EN = 0;
    std::memset(IP_SERVER_NEW_PROTOCOL_EN_BU, 0, sizeof IP_SERVER_NEW_PROTOCOL_EN_BU);
    PORTA_SERVER_NEW_PROTOCOL_EN_BU = 0;
}

// Keys read before the mandatory ones, and the two mandatory ones; false on a missing one.
bool readHead(const char* text) {
    if (!readNumber(text, "TCP_TMO", NUMBER_SIZE, tcp_tmo)) tcp_tmo = DEFAULT_TCP_TMO_MS;
    if (!readNumber(text, "TCP_RCVTMO", NUMBER_SIZE, tcp_rcvtmo)) tcp_rcvtmo = DEFAULT_TCP_RCVTMO_S;
    if (!readText(text, "DATI_CLIENTE", datiCliente, DATI_CLIENTE_SIZE)) return false;
    return readFlag(text, "DEBUG", _debug_file);
}

void readCiphers(const char* text) {
    char work[WORK_SIZE] = {0};
    const bool found =
        argv_parse(text, "ENCRYPTION_ALGO", work, ENCRYPTION_ALGO_SIZE) == ARGV_FOUND;
    const bool tdes = !found || std::strcmp(work, ALGO_TDES) == 0;
    copyFallback(ENCRYPTION_ALGO, sizeof ENCRYPTION_ALGO, tdes ? ALGO_TDES : ALGO_DES);

    if (!readText(text, "PROV", SERVICE_PROVIDER_GIFT, SERVICE_PROVIDER_GIFT_SIZE))
        copyFallback(SERVICE_PROVIDER_GIFT, sizeof SERVICE_PROVIDER_GIFT, DEFAULT_PROVIDER_GIFT);
    if (!readText(text, "ENC_KEY_GIFT", Enc_Key_gift, ENC_KEY_GIFT_SIZE))
        copyFallback(Enc_Key_gift, sizeof Enc_Key_gift, Ricariche::getEncKey());
    if (!readText(text, "ENCRYPTION_ALGO_GIFT", ENCRYPTION_ALGO_GIFT, ENCRYPTION_ALGO_SIZE))
        copyFallback(ENCRYPTION_ALGO_GIFT, sizeof ENCRYPTION_ALGO_GIFT, ENCRYPTION_ALGO);
}

void readServices(const char* text) {
    readText(text, "PELVORIA_BUONO", PELVORIA_BUONO, PELVORIA_BUONO_SIZE);
    readText(text, "BUONO_SERVICE", BUONO_SERVICE_PROVIDER, BUONO_SERVICE_PROVIDER_SIZE);
    // PROVIDER_PROD_ATTIVAZIONE selects nothing: the activation provider stays empty.
    std::memset(PROVIDER_ACT, 0, sizeof PROVIDER_ACT);

    if (!readText(text, "IP_SERVER_NEW_PROTOCOL_EN", IP_SERVER_NEW_PROTOCOL_EN,
                  IP_NEW_PROTOCOL_SIZE))
        copyFallback(IP_SERVER_NEW_PROTOCOL_EN, sizeof IP_SERVER_NEW_PROTOCOL_EN,
                     Ricariche::getIpMu());
    if (!readNumber(text, "PORTA_SERVER_NEW_PROTOCOL_EN", WORK_SIZE, PORTA_SERVER_NEW_PROTOCOL_EN))
        PORTA_SERVER_NEW_PROTOCOL_EN = Ricariche::getPortMu();
    readText(text, "IP_SERVER_NEW_PROTOCOL_EN_BU", IP_SERVER_NEW_PROTOCOL_EN_BU,
             IP_NEW_PROTOCOL_SIZE);
    if (!readNumber(text, "PORTA_SERVER_NEW_PROTOCOL_EN_BU", WORK_SIZE,
                    PORTA_SERVER_NEW_PROTOCOL_EN_BU))
        PORTA_SERVER_NEW_PROTOCOL_EN_BU = 0;
}

}  // namespace

int argv_parse(const char* text, const char* key, char* out, int outLen) {
    if (text == nullptr || key == nullptr || out == nullptr) return ARGV_NOT_FOUND;
    const size_t keyLen = std::strlen(key);
    const char* p = text;
    while (*p != '\0') {
        if (std::isspace(static_cast<unsigned char>(*p))) {
            ++p;
            continue;
        }
        const char* name = p;
        while (*p != '=' && *p != '\\' && !isLineEnd(*p)) ++p;
        const size_t nameLen = static_cast<size_t>(p - name);
        if (*p == '=' && nameLen == keyLen && std::memcmp(name, key, keyLen) == 0 &&
            !isLineEnd(p[1]))
            return copyValue(p + 1, out, outLen);
        while (*p != '\0' && *p != '\n') ++p;
    }
    return ARGV_NOT_FOUND;
}

int leggiIni() {
    clearGlobals();
    char text[FILE_BUFFER_SIZE];
    if (!loadText(text)) return 0;
    if (!readHead(text)) return 0;
    readFlag(text, "ROTATELOGS", _rotate_logs);
    try {
        readCiphers(text);
        readServices(text);
    } catch (const std::runtime_error&) {
        // A fallback needs the utility INI key table, which was not read.
        return 0;
    }
    return 1;
}

}  // namespace Flat
}  // namespace Ini
