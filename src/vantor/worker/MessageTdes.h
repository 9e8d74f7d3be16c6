// vantor's triple-DES message ciphers (two-key EDE, ECB, count padding, lower-case
// hexadecimal) and the single-DES aliases of its message-cipher family.
#pragma once

#include "hostlink/MessageDes.h"

// Longest message of Crypt (157 blocks with padding: 1256 bytes, 2512 digits).
constexpr int TDES_MAX_PLAIN = 1250;
// Longest message of Crypt_longMessage.
constexpr int TDES_LONG_MAX_PLAIN = 7500;
// Longest hexadecimal input of DeCrypt (1256 bytes).
constexpr int TDES_MAX_HEX = 2512;

// Enciphers msg under key1/key2 (8 bytes each) into out as two lower-case digits per byte of
// the cryptogram; out needs 16 * (length / 8 + 1) + 1 characters. Returns 1; 0 with out
// untouched for a message above TDES_MAX_PLAIN characters; 0 with out empty and the warning
// "Errore decifratura messaggio" for an empty one.
int Crypt(char* msg, unsigned char* key1, unsigned char* key2, char* out, bool padding);

// Crypt for messages of up to TDES_LONG_MAX_PLAIN characters, without log lines.
int Crypt_longMessage(const char* msg, unsigned char* key1, unsigned char* key2, char* out,
                      bool padding);

// Deciphers hex (either case; its letters are lowered in place) into out, which needs the
// block-rounded clear size plus one. With padding on, valid count padding is removed. Returns
// 1; 0 with out empty and the warning "Errore decifratura messaggio" for fewer than 16 or
// more than TDES_MAX_HEX digits, or a character that is no hexadecimal digit. The clear text
// is logged unless hex is one of the configured working keys.
int DeCrypt(char* hex, unsigned char* key1, unsigned char* key2, char* out, bool padding);

// DeCrypt for texts of any length into out of outSize characters; refused (0, warning, out
// empty) as DeCrypt for short or bad texts, and when the clear text and its terminator do not
// fit outSize.
int DeCrypt_v2(char* hex, unsigned char* key1, unsigned char* key2, char* out,
               unsigned long outSize, bool padding);

// The single-DES functions under the names of the payment side (same behaviour).
int Crypt_EMV(char* plain, char* hexKey, char* out);
int Crypt_EMV(char* plain, int len, char* hexKey, char* out);
int DeCrypt_EMV(char* hex, char* hexKey, char* out);
