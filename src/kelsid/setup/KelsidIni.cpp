// kelsid's flat reader of EMV_didazizo.ini: the key table with its globals, the key finder, the
// once-only read and the notification database set-up.
#include "kelsid/setup/KelsidIni.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "base/BoundedCopy.h"
#include "base/WorkDir.h"
#include "config/IniDidazizo.h"
#include "config/IniFile.h"
#include "db/PendingTables.h"
#include "kelsid/setup/KelsidConstants.h"
#include "kelsid/setup/KelsidLogs.h"

char SERIAL_PORT[KelsidIni::SERIAL_PORT_SIZE] = {0};
char grassetto[KelsidIni::FLAG_TEXT_SIZE] = {0};
char normale[KelsidIni::FLAG_TEXT_SIZE] = {0};
char conferma_Importo[KelsidIni::FLAG_TEXT_SIZE] = {0};
char STAMPA_TR_KO_CASSA[KelsidIni::FLAG_TEXT_SIZE] = {0};
int Tmo_Importo = 0;
int Tmo_Pagamento = 0;
int Tmo_Storno = 0;
int Tmo_Totali = 0;
int Tmo_Chiusura = 0;
int Abil_Chius_Scon = 0;
int Abil_Scon_Dett = 0;
int Tmo_Att_Chius_Scon = 0;
int Stampante_Backup = 0;
char IP_SSA_SERVER[KelsidIni::IP_SIZE] = {0};
int PORT_SSA_SERVER = 0;
int SSA_NOTIFICATIONS = 0;
int File_Size_MB = 0;
int DELAY_PENDING_TRAN_MSEC = 0;
int Tmo_PagamentoDTP = 0;
int TMO_PAGAMENTO_ADV = 0;
int ENABLED_TRANSID_VARIATION = 0;
char RUPP_ECOMM[KelsidIni::RUPP_ECOMM_SIZE] = {0};
int TIPO_SCAMBIO_IMPORTO = 0;
char IP_POS[KelsidIni::IP_SIZE] = {0};
int PORT_POS = 0;
int PORT_POS_BPE = 0;
char AUTH_CODE_PATTERNS[KelsidIni::AUTH_CODE_PATTERNS_SIZE] = {0};
int ENABLE_RETRY_ESITO = 0;
int BPE_PROTOCOL_V2 = 0;
int TMO_BPE = 0;
int NUM_PAGAMENTI_TOT_CHI_RECEIPT = 0;
int SHOW_QRCODE_POS = 0;
int PORTA_PELPAYMGR = 0;

namespace KelsidIni {

namespace {

constexpr int NOT_FOUND = 0;
constexpr int FOUND = 1;
constexpr int READ_FAILED = 0;
constexpr int READ_DONE = 1;
constexpr int NOTIFICATIONS_ON = 1;
constexpr int NO_TERMINAL_TYPE = 0;
constexpr int LEAST_SET_NUMBER = 1;  // WhenBelowOne: smaller numbers take the default

constexpr char EXCHANGE_ETHERNET[] = "ETHERNET";
constexpr int NO_NUMBER = 0;
constexpr char NO_TEXT[] = "";

// What a key's value becomes.
enum class Target {
    Text,      // copied into its text global
    Number,    // leading decimal digits, through the number work buffer
    Flag,      // true when the value begins with 'Y' or 'y'
    Exchange,  // TIPO_SCAMBIO_IMPORTO: "ETHERNET" 3, any other value 2
};

// When the key's global takes its default instead of the value.
enum class Rule {
    Mandatory,         // never: a missing key fails the read
    WhenMissing,       // the key is absent, or its line has no line feed
    WhenMissingEmpty,  // also when the value is empty
    WhenBelowOne,      // also when the number is below 1 (an empty value reads as 0)
};

struct KeyRule {
    const char* key = nullptr;  // searched as written, '=' included
    Target target = Target::Number;
    Rule rule = Rule::WhenMissing;
    char* text = nullptr;                 // Target::Text: the global
    std::size_t size = NUMBER_WORK_SIZE;  // its width, or the width the value is read into
    int* number = nullptr;                // Target::Number, Target::Exchange: the global
    bool* flag = nullptr;                 // Target::Flag: the global
    const char* defaultText = NO_TEXT;    // Target::Text
    // Read when applied: TMO_BPE falls back on the value TMO_PAGAMENTO got before it.
    const int* defaultNumber = &NO_NUMBER;
};

template <std::size_t N>
constexpr KeyRule text(const char* key, char (&global)[N], Rule rule,
                       const char* defaultText = NO_TEXT) {
    KeyRule entry;
    entry.key = key;
    entry.target = Target::Text;
    entry.rule = rule;
    entry.text = global;
    entry.size = N;
    entry.defaultText = defaultText;
    return entry;
}

constexpr KeyRule number(const char* key, int& global, Rule rule,
                         const int& defaultNumber = NO_NUMBER) {
    KeyRule entry;
    entry.key = key;
    entry.rule = rule;
    entry.number = &global;
    entry.defaultNumber = &defaultNumber;
    return entry;
}

constexpr KeyRule debugFlag(const char* key, bool& global) {
    KeyRule entry;
    entry.key = key;
    entry.target = Target::Flag;
    entry.rule = Rule::Mandatory;
    entry.size = DEBUG_SIZE;
    entry.flag = &global;
    return entry;
}

constexpr KeyRule exchange(const char* key, int& global, const int& defaultNumber) {
    KeyRule entry = number(key, global, Rule::WhenMissing, defaultNumber);
    entry.target = Target::Exchange;
    return entry;
}

constexpr Rule MANDATORY = Rule::Mandatory;
constexpr Rule MISSING = Rule::WhenMissing;
constexpr Rule MISSING_EMPTY = Rule::WhenMissingEmpty;
constexpr Rule BELOW_ONE = Rule::WhenBelowOne;

// The keys in the order they are read; the first fifteen are mandatory.
constexpr KeyRule KEY_TABLE[] = {
    text("SERIALE=", SERIAL_PORT, MANDATORY),
    debugFlag("DEBUG=", _debug_file),
    text("GRASSETTO=", grassetto, MANDATORY),
    text("NORMALE=", normale, MANDATORY),
    text("CONFERMA_IMPORTO=", conferma_Importo, MANDATORY),
    text("STAMPA_TR_KO_CASSA=", STAMPA_TR_KO_CASSA, MANDATORY),
    number("TMO_IMPORTO=", Tmo_Importo, MANDATORY),
    number("TMO_PAGAMENTO=", Tmo_Pagamento, MANDATORY),
    number("TMO_STORNO=", Tmo_Storno, MANDATORY),
    number("TMO_TOTALI=", Tmo_Totali, MANDATORY),
    number("TMO_CHIUSURA=", Tmo_Chiusura, MANDATORY),
    number("ABIL_CHIUS_SCON=", Abil_Chius_Scon, MANDATORY),
    number("ABIL_SCON_DETT=", Abil_Scon_Dett, MANDATORY),
    number("TMO_ATT_CHIUS_SCON=", Tmo_Att_Chius_Scon, MANDATORY),
    number("STAMPANTE_BACKUP=", Stampante_Backup, MANDATORY),
    text("IPSSASERVER=", IP_SSA_SERVER, MISSING_EMPTY, DEFAULT_IP),
    number("PORTASSASERVER=", PORT_SSA_SERVER, MISSING),
    number("SSA_NOTIFICATIONS=", SSA_NOTIFICATIONS, MISSING),
    number("PENDING_FILE_SIZE_MB=", File_Size_MB, BELOW_ONE, DEFAULT_FILE_SIZE_MB),
    number("DELAY_PENDING_TRAN_MSEC=", DELAY_PENDING_TRAN_MSEC, BELOW_ONE),
    number("TMO_PAGAMENTO_DTP=", Tmo_PagamentoDTP, BELOW_ONE, DEFAULT_TMO_PAGAMENTO_DTP),
    number("TMO_PAGAMENTO_ADV=", TMO_PAGAMENTO_ADV, BELOW_ONE, DEFAULT_TMO_PAGAMENTO_ADV),
    number("ENABLED_TRANSID_VARIATION=", ENABLED_TRANSID_VARIATION, MISSING),
    text("RUPP_ECOMM=", RUPP_ECOMM, MISSING),
    exchange("TIPO_SCAMBIO_IMPORTO=", TIPO_SCAMBIO_IMPORTO, SCAMBIO_RS232),
    text("IP_POS=", IP_POS, MISSING, DEFAULT_IP),
    number("PORT_POS=", PORT_POS, MISSING),
    number("PORT_POS_BPE=", PORT_POS_BPE, MISSING),
    text("AUTH_CODE_PATTERNS=", AUTH_CODE_PATTERNS, MISSING),
    number("ENABLE_RETRY_ESITO=", ENABLE_RETRY_ESITO, MISSING),
    number("BPE_PROTOCOL_V2=", BPE_PROTOCOL_V2, MISSING),
    number("TMO_BPE=", TMO_BPE, MISSING_EMPTY, Tmo_Pagamento),
    number("NUM_PAGAMENTI_TOT_CHI_RECEIPT=", NUM_PAGAMENTI_TOT_CHI_RECEIPT, MISSING),
    number("SHOW_QRCODE_POS=", SHOW_QRCODE_POS, MISSING, DEFAULT_SHOW_QRCODE_POS),
    number("PORTA_PELPAYMGR=", PORTA_PELPAYMGR, MISSING, DEFAULT_PORTA_PELPAYMGR),
};

// Every value that has no text global of its own fits the work buffer it is read into.
constexpr bool workBufferFitsEveryValue() {
    for (const KeyRule& rule : KEY_TABLE)
        if (rule.target != Target::Text && rule.size > NUMBER_WORK_SIZE) return false;
    return true;
}
static_assert(workBufferFitsEveryValue(), "a value would not fit the work buffer");

int numberOf(const KeyRule& rule, const char* value, bool useDefault) {
    if (useDefault) return *rule.defaultNumber;
    if (rule.target == Target::Exchange)
        return std::strcmp(value, EXCHANGE_ETHERNET) == 0 ? SCAMBIO_ETHERNET : SCAMBIO_RS232;
    const int read = Ini::IniFile::toInt(value);
    return rule.rule == Rule::WhenBelowOne && read < LEAST_SET_NUMBER ? *rule.defaultNumber : read;
}

// Puts the value found (or the default) into the key's global.
void apply(const KeyRule& rule, const char* value, bool found) {
    const bool useDefault = !found || (rule.rule == Rule::WhenMissingEmpty && value[0] == '\0');
    switch (rule.target) {
        case Target::Text:
            if (useDefault) copyText(rule.text, rule.size, rule.defaultText);
            break;
        case Target::Flag:
            *rule.flag = value[0] == 'Y' || value[0] == 'y';
            break;
        case Target::Number:
        case Target::Exchange:
            *rule.number = numberOf(rule, value, useDefault);
            break;
    }
}

// Reads one key of text into its global; false when a mandatory key is missing.
bool readKey(const char* text, const KeyRule& rule) {
    char work[NUMBER_WORK_SIZE];
    char* value = rule.target == Target::Text ? rule.text : work;
    std::memset(value, 0, rule.size);
    const bool found = argv_parse(text, rule.key, value, static_cast<int>(rule.size)) == FOUND;
    if (!found && rule.rule == Rule::Mandatory) return false;
    apply(rule, value, found);
    return true;
}

// Loads the file into text (FILE_LIMIT + 1 characters), terminated after the bytes read;
// false when it cannot be opened, is empty, or fills the limit.
bool loadFile(char* text) {
    const std::string name = WorkDir::file(CONFFILE);
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) return false;
    const std::size_t count = std::fread(text, 1, FILE_LIMIT, file);
    std::fclose(file);
    if (count == 0 || count >= FILE_LIMIT) return false;
    text[count] = '\0';
    return true;
}

}  // namespace

int argv_parse(const char* text, const char* key, char* value, int size) {
    if (text == nullptr || key == nullptr || value == nullptr) return NOT_FOUND;
    const char* at = std::strstr(text, key);
    if (at == nullptr) return NOT_FOUND;
    const char* start = at + std::strlen(key);
    const char* end = std::strchr(start, '\n');
    if (end == nullptr) return NOT_FOUND;
    if (size > 0)
        copyBounded(value, static_cast<std::size_t>(size), start,
                    static_cast<std::size_t>(end - start));
    return FOUND;
}

int leggiIni() {
    if (SERIAL_PORT[0] != '\0') return READ_DONE;
    char text[FILE_LIMIT + 1];
    if (!loadFile(text)) return READ_FAILED;
    for (const KeyRule& rule : KEY_TABLE) {
        if (!readKey(text, rule)) {
            // Not read: the next call reads the file again.
            SERIAL_PORT[0] = '\0';
            return READ_FAILED;
        }
    }
    // A failed set-up is logged by it and leaves the reader's result as it is.
    if (SSA_NOTIFICATIONS == NOTIFICATIONS_ON) PendingTables::create(Log::Pinpad::getLogger());
    return READ_DONE;
}

int terminalType() {
    try {
        return Ini::Didazizo::getTipoPos();
    } catch (const std::exception&) {
        // The payment INI's key table was not read: a type that allows no operation.
        return NO_TERMINAL_TYPE;
    }
}

void reset() {
    for (const KeyRule& rule : KEY_TABLE) {
        switch (rule.target) {
            case Target::Text:
                std::memset(rule.text, 0, rule.size);
                break;
            case Target::Flag:
                *rule.flag = false;
                break;
            case Target::Number:
            case Target::Exchange:
                *rule.number = 0;
                break;
        }
    }
}

}  // namespace KelsidIni
