// Single-DES message ciphers over zero-terminated texts (ECB, zero padding, upper-case
// hexadecimal) and the hexadecimal-to-bytes conversion shared by every message cipher.
#pragma once

// Longest message CryptDes/EnCryptDes take: 624 blocks, 9984 digits and a terminator.
constexpr int DES_MAX_PLAIN = 4992;
// Longest hexadecimal input of DeCryptDES and DeCryptDES_v2.
constexpr int DES_MAX_HEX = 9984;
constexpr int DES_V2_MAX_HEX = 10000;

// Converts hex, two digits per byte, into out (not terminated). Upper-case digits A-F of hex
// are rewritten in lower case in place. Returns out when every pair converted; at the first
// character that is no hexadecimal digit (the terminator after an odd final digit included)
// it returns an empty text, leaving the bytes already written.
const char* hex_to_char(char* hex, char* out);

// True when the first n characters of text are all hexadecimal digits (either case).
bool isHexDigits(const char* text, unsigned long n);

// Enciphers the first len bytes of plain (ending early at a zero byte, zero-padded to whole
// blocks) under the 16-digit key; out gets 16 upper-case digits per started block and a
// terminator. Returns the digits written; 0 with out untouched when the key is shorter than
// 16 digits or not hexadecimal, or len is negative or above DES_MAX_PLAIN; 0 with out empty
// for len 0.
int CryptDes(char* plain, int len, char* hexKey, char* out);

// CryptDes over the whole text plain.
int EnCryptDes(char* plain, char* hexKey, char* out);

// Deciphers hex (either case, left unchanged) under the 16-digit key; out gets the clear text
// up to its first zero byte. Returns 1; 0 with out untouched for a refused key; 0 with out
// empty and the warning "Errore decifratura messaggio" for a text of 1 to 15 digits, above
// DES_MAX_HEX digits or with a character that is no hexadecimal digit. An empty text gives an
// empty out and 1. A final partial block is completed with zero bytes.
int DeCryptDES(char* hex, char* hexKey, char* out);

// DeCryptDES with the limit DES_V2_MAX_HEX.
int DeCryptDES_v2(char* hex, char* hexKey, char* out);
