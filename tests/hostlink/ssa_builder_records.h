// Notification records as the servers' record builders write them, one of each layout, stored as
// a store keeps them (an enciphered kind with its widened placeholder), and the damage a row
// sealed without a check can suffer on disk.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/Hex.h"
#include "log/SealedText.h"

namespace ssatest {

constexpr char kRecordRupp[] = "X000000000002024";
constexpr char kRecordCard[] = "4111111111111111";
constexpr std::size_t kBlockDigits = 16;  // hexadecimal digits of one cipher block

struct BuilderRecord {
    const char* name;
    std::string text;
};

inline std::vector<BuilderRecord> builderRecords() {
    const std::string ok = "OK;TRANSAZIONE ESEGUITA CORRETTAMENTE;";
    const std::string rupp = kRecordRupp;
    const std::string card = kRecordCard;
    return {
        {"payment with receipt", "PEL-!-ZQLV.LIBR2;" + rupp +
                                     ";&&&;00000;12345678;PGC;000001;20260305;140700;01;;EUR;"
                                     "00001250;" +
                                     card + ";;" + ok +
                                     "123456;;ACQUISTO EUR 12,50\nAUT. 123456\n;RANGHI;"},
        {"payment without receipt", "PEL-!-ZQLV.LIBR;" + rupp +
                                        ";****;00000;12345678;PGB;000001;20260305;140700;00;;EUR;"
                                        "1250;" +
                                        card + ";;" + ok + ";"},
        {"payment without receipt, with transaction data",
         "PEL-!-ZQLV.LIBR;" + rupp + ";****;;12345678;;000001;20260305;140700;;;EUR;1250;" + card +
             ";;" + ok + ";TXID-42;"},
        {"closing", "PEL-!-ZQLV.LIBR;" + rupp +
                        ";****;00000;12345678;CHI;000001;20260305;140700;99;;EUR;"
                        "0000000000012500;;;" +
                        ok + ";;;RANGHI;"},
        {"Castles payment", "PEL-!-ZQLV.LIBR2;" + rupp +
                                ";&&&;00000;87654321;PGB;000003;20260305;140700;01;BANCOMAT;EUR;"
                                "000000001250;12345/12345678;000042;" +
                                ok + "654321;;RICEVUTA CASTLES\n;"},
    };
}

// The sealed text with one hexadecimal digit of its enciphered part changed: digit `at` of the
// part (0 is the initial block's first digit).
inline std::string withDigitChanged(std::string sealed, std::size_t at) {
    const std::size_t pos = std::string(SealedText::MARKER).size() + at;
    const int value = Hex::digitValue(sealed[pos]);
    sealed[pos] = "0123456789abcdef"[(value + 1) % 16];
    return sealed;
}

// Digits of the enciphered part of a text sealed without a check.
inline std::size_t cipherDigits(const std::string& sealed) {
    return sealed.size() - std::string(SealedText::MARKER).size();
}

}  // namespace ssatest
