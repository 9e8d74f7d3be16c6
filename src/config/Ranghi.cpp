// Card-range table: loader of Ranghi.ini and the longest-prefix lookup.
#include "config/Ranghi.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "config/RanghiFile.h"
#include "log/HostLogger.h"

namespace Pos {

Ranghi::Tabella Ranghi::sR = {};
const char Ranghi::MARKER[] = "-*-*-*-*-*-*-*-*-*-*-*-";

namespace {
constexpr int FIELD_RANGES = 3;
constexpr int FIELD_TERMID = 4;
constexpr int MIN_CARD_LEN = 5;
constexpr int MAX_CARD_LEN = 19;
constexpr int KEPT_CARD_DIGITS = 4;  // leading zeros go while more than this many remain

bool isSeparator(char c) {
    return c == '.' || c == ',' || c == ';';
}

// Reader state of one load: field of the line, entry being filled, positions in it.
struct Lettore {
    int field = 0;
    int entry = 0;
    int posR = 0;
    int posT = 0;
};

// Feeds one character; false when reading must stop (range list too long).
bool leggiCarattere(Lettore& l, char c) {
    Ranghi::Compagnia& e = Ranghi::sR.entries[l.entry];
    if (c == '\n') {
        e.termId[l.posT] = '\0';
        if (l.field == FIELD_RANGES) e.ranges[l.posR] = '\0';
        if (l.field >= FIELD_RANGES && e.ranges[0] != '\0') ++l.entry;
        l.field = l.posR = l.posT = 0;
        return true;
    }
    switch (l.field) {
        case 0:
        case 1:
            e.code[l.field++] = c;
            break;
        case 2:
            if (c == ':') {
                ++Ranghi::sR.count;
                e.code[2] = '\0';
            }
            ++l.field;
            break;
        case FIELD_RANGES:
            if (c == ':') {
                e.ranges[l.posR] = '\0';
                l.field = FIELD_TERMID;
            } else {
                if (l.posR >= Ranghi::RANGES_SIZE - 1) return false;
                e.ranges[l.posR++] = c;
            }
            break;
        default:
            // A terminal id keeps its first 8 characters; the rest of the line is dropped.
            if (l.posT < Ranghi::TERMID_SIZE - 1) e.termId[l.posT++] = c;
            break;
    }
    return true;
}

// The card number as the lookup compares it; false when its length is not usable.
bool preparaNumero(const char* card, std::string& out) {
    const std::size_t len = std::strlen(card);
    if (len == 2) {
        out = card;
        return true;
    }
    if (len < static_cast<std::size_t>(MIN_CARD_LEN) ||
        len > static_cast<std::size_t>(MAX_CARD_LEN))
        return false;
    std::size_t skip = 0;
    while (len - skip > static_cast<std::size_t>(KEPT_CARD_DIGITS) && card[skip] == '0') ++skip;
    out.assign(card + skip);
    return true;
}

// Longest length of a token of the entry's range list that prefixes number, recorded only
// when at least `longest`; -1 when no token counts.
int miglioreDellaRiga(const Ranghi::Compagnia& e, const std::string& number, int& longest) {
    int recorded = -1;
    int pos = 0;
    const int limit = Ranghi::RANGES_SIZE - 1;
    for (;;) {
        char token[Ranghi::MAX_TOKEN + 1];
        int len = 0;
        while (pos < limit && e.ranges[pos] != '\0' && !isSeparator(e.ranges[pos]) &&
               len < Ranghi::MAX_TOKEN) {
            token[len++] = e.ranges[pos++];
        }
        const bool atEnd = pos >= limit || e.ranges[pos] == '\0';
        const bool matches = static_cast<std::size_t>(len) <= number.size() &&
                             number.compare(0, len, token, len) == 0;
        if (matches && len >= longest) {
            recorded = len;
            longest = len;
        }
        if (atEnd) break;
        ++pos;  // the separator, or the character after a ten-character token
        if (pos >= limit || e.ranges[pos] == '\0') break;
    }
    return recorded;
}
}  // namespace

int Ranghi::leggiRanghi(bool scriviLog) {
    if (std::strcmp(sR.entries[MAX_RIGHE].ranges, MARKER) == 0) return 1;
    return caricaFile(RanghiFile::path().c_str(), scriviLog);
}

int Ranghi::caricaFile(const char* path, bool scriviLog) {
    sR = Tabella{};
    std::snprintf(sR.entries[MAX_RIGHE].ranges, RANGES_SIZE, "%s", MARKER);
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) {
        if (scriviLog) Log::Host::logWarn("Errore lettura ranghi da path %s", path);
        return 0;
    }
    Lettore l;
    int c;
    while ((c = std::fgetc(f)) != EOF && l.entry < MAX_RIGHE) {
        if (!leggiCarattere(l, static_cast<char>(c))) break;
    }
    if (l.entry < MAX_RIGHE) {
        sR.entries[l.entry].ranges[l.posR] = '\0';
        sR.entries[l.entry].termId[l.posT] = '\0';
    }
    std::fclose(f);
    if (scriviLog) {
        Log::Host::logDebug("%s %s Lettura ranghi OK. path: %s", "[Ranghi]", "[leggiRanghi]", path);
    }
    return 1;
}

int Ranghi::GetCompagnia(char* code, const char* cardNumber, const char* terminalId) {
    if (code == nullptr || cardNumber == nullptr) return 0;
    if (sR.count < 1) return 0;
    std::string number;
    if (!preparaNumero(cardNumber, number)) return 0;
    const bool withTerminal = terminalId != nullptr && terminalId[0] != '\0';

    const int rows = sR.count < MAX_RIGHE ? sR.count : MAX_RIGHE;
    int recorded[MAX_RIGHE];
    int longest = 0;
    for (int i = 0; i < rows; ++i) {
        const Compagnia& e = sR.entries[i];
        recorded[i] = -1;
        if (withTerminal && e.termId[0] != '\0' && std::strcmp(e.termId, terminalId) != 0) continue;
        recorded[i] = miglioreDellaRiga(e, number, longest);
    }
    for (int i = 0; i < rows && longest > 0; ++i) {
        if (recorded[i] == longest) {
            std::snprintf(code, CODE_SIZE, "%s", sR.entries[i].code);
            return 1;
        }
    }
    code[0] = '\0';
    return 0;
}

}  // namespace Pos
