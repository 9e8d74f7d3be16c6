// Flat reader of the utility INI: fills the process-wide configuration globals of the
// utility server from QX7_MU_ricariche.ini (else MU_ricariche.ini).
#pragma once

#include "base/ConsoleTrace.h"  // _debug_file: DEBUG set to Y (also filled here)
#include "crypto/KeySizes.h"

namespace Ini {
namespace Flat {

// Sizes of the configuration globals, terminator included.
enum {
    DATI_CLIENTE_SIZE = 30,
    ENCRYPTION_ALGO_SIZE = 10,
    SERVICE_PROVIDER_GIFT_SIZE = 50,
    ENC_KEY_GIFT_SIZE = KeySizes::kKeyPairDigits + 1,
    PELVORIA_BUONO_SIZE = 20,
    BUONO_SERVICE_PROVIDER_SIZE = 50,
    PROVIDER_ACT_SIZE = 50,
    IP_NEW_PROTOCOL_SIZE = 16,
};

}  // namespace Flat
}  // namespace Ini

// Filled by Ini::Flat::leggiIni at start-up, read-only afterwards.
// Host connect time-out (ms) and wait before each host receive (s).
extern int tcp_tmo;
extern int tcp_rcvtmo;
// Customer data text; ROTATELOGS set to Y.
extern char datiCliente[Ini::Flat::DATI_CLIENTE_SIZE];
extern bool _rotate_logs;  // NOLINT(bugprone-reserved-identifier): the programs' name
// Cipher of the MU services ("TDES" or "DES") and of the gift services.
extern char ENCRYPTION_ALGO[Ini::Flat::ENCRYPTION_ALGO_SIZE];
extern char ENCRYPTION_ALGO_GIFT[Ini::Flat::ENCRYPTION_ALGO_SIZE];
// Gift-card provider and the enciphered gift working key (hexadecimal text).
extern char SERVICE_PROVIDER_GIFT[Ini::Flat::SERVICE_PROVIDER_GIFT_SIZE];
extern char Enc_Key_gift[Ini::Flat::ENC_KEY_GIFT_SIZE];
// Tags appended to meal-voucher lists (empty when not configured).
extern char PELVORIA_BUONO[Ini::Flat::PELVORIA_BUONO_SIZE];
extern char BUONO_SERVICE_PROVIDER[Ini::Flat::BUONO_SERVICE_PROVIDER_SIZE];
// Provider of external gift-card activations: always empty.
extern char PROVIDER_ACT[Ini::Flat::PROVIDER_ACT_SIZE];
// External gift-card host, and its backup (read, used by no connection).
extern char IP_SERVER_NEW_PROTOCOL_EN[Ini::Flat::IP_NEW_PROTOCOL_SIZE];
extern int PORTA_SERVER_NEW_PROTOCOL_EN;
extern char IP_SERVER_NEW_PROTOCOL_EN_BU[Ini::Flat::IP_NEW_PROTOCOL_SIZE];
extern int PORTA_SERVER_NEW_PROTOCOL_EN_BU;

namespace Ini {
namespace Flat {

// Results of argv_parse.
enum { ARGV_NOT_FOUND = 0, ARGV_FOUND = 1, ARGV_TOO_LONG = 8 };

// Reads the utility INI (1 to 2999 bytes) and fills the globals above. Returns 1 on
// success, 0 when no file is usable or DATI_CLIENTE or DEBUG is missing or too long.
int leggiIni();

// Finds the first line "key=value" of text and copies value into out (outLen bytes).
// 1: found, out terminated; 8: value longer than outLen-1 characters (out holds its first
// outLen-1 characters, terminated); 0: key not present. A key with nothing after '=' counts
// as not present on that line.
int argv_parse(const char* text, const char* key, char* out, int outLen);

}  // namespace Flat
}  // namespace Ini
