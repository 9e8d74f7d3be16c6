// Card-range table: which card company a card number (or the code "PB") belongs to,
// optionally for one terminal only; loaded once per process from Ranghi.ini.
#pragma once

namespace Pos {

class Ranghi {
  public:
    static constexpr int MAX_NUM_COMPAGNIE = 20;
    static constexpr int MAX_RIGHE = MAX_NUM_COMPAGNIE - 1;  // entry 19 holds the load marker
    static constexpr int CODE_SIZE = 3;
    static constexpr int RANGES_SIZE = 200;
    static constexpr int TERMID_SIZE = 9;
    static constexpr int MAX_TOKEN = 10;  // characters of one prefix token

    struct Compagnia {
        char code[CODE_SIZE];
        char ranges[RANGES_SIZE];
        char termId[TERMID_SIZE];
    };
    struct Tabella {
        int count;
        Compagnia entries[MAX_NUM_COMPAGNIE];
    };
    static Tabella sR;

    // Loads Ranghi.ini of the working directory once per process: 1 when loaded now or before,
    // 0 when the file cannot be opened (then the table stays empty and later calls give 1).
    // With scriviLog the HOST log gets the WARN line of a missing file and the DEBUG line of
    // a load; without, nothing is logged.
    static int leggiRanghi(bool scriviLog = true);

    // Empties the table and loads the file at path now (the body of leggiRanghi).
    static int caricaFile(const char* path, bool scriviLog);

    // Company code of a card number for a terminal (empty terminal id: any terminal).
    // 1 with the 2-character code written to code (at least 3 characters); 0 otherwise, with
    // code untouched when the table is empty or the card number has an unusable length, and
    // code emptied when nothing matched.
    static int GetCompagnia(char* code, const char* cardNumber, const char* terminalId);

    static const char MARKER[];
};

}  // namespace Pos
