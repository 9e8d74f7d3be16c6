// What a test of kelsid's Ingenico-family or Gemalto answer parser runs under: a driver with the
// payment INI of a terminal type, kelsid's settings and the worker's values in a known state, the
// stores emptied, and one call of the parser with everything it gave. For test binaries that link
// kelsid's units.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/BoundedCopy.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/front/ResultStore.h"
#include "kelsid/front/TerminalHandOff.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/TerminalOperations.h"
#include "kelsid/setup/TerminalOutcome.h"
#include "support/pinpad_driver_setup.h"
#include "support/test_home.h"

namespace testsupport {

// The await a test leaves in place before a call, to see whether the parser changed it.
constexpr int kUntouchedBytes = 777;
constexpr int kUntouchedSeconds = 778;
constexpr int kTmoPagamento = 61;
constexpr int kTmoTotali = 92;
constexpr int kTmoChiusura = 93;
constexpr std::size_t kAnswerBuffer = 1000;
constexpr std::size_t kRecordBuffer = 10000;

// Everything one call of the parser gave.
struct ParsedAnswer {
    int result = -1;
    std::string answer;        // the amount answer, as many bytes as its length text says
    std::string answerLength;  // the length text
    std::string outcome;
    std::string record;
    std::string receipt;  // the receipt store
    std::string datiAgg;  // the additional-data store
};

inline std::string storedReceipt() {
    char text[SCONTRINO_SIZE];
    return getcScontr(text, sizeof text);
}

inline std::string storedDatiAgg() {
    char text[DATIAGG_SIZE];
    return getcDatiAgg(text, sizeof text);
}

class AnswerParserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetHome();
        useTerminalType(TerminalType::INGENICO);
        copyText(grassetto, sizeof grassetto, "");
        copyText(normale, sizeof normale, "");
        copyText(conferma_Importo, sizeof conferma_Importo, "0");
        Tmo_Pagamento = kTmoPagamento;
        Tmo_Totali = kTmoTotali;
        Tmo_Chiusura = kTmoChiusura;
        Abil_Scon_Dett = 0;
        Abil_Chius_Scon = 0;
        PORT_SSA_SERVER = 9;
        SSA_NOTIFICATIONS = 1;
        NUM_PAGAMENTI_TOT_CHI_RECEIPT = 0;
        copyText(VERSSION_SSA, sizeof VERSSION_SSA, "2024");
        copyText(importo, sizeof importo, "1250");
        tmp_TRANS_IDENT_SSA[0] = '\0';
        TransID_SSA = 0;
        sommaQuadrature = 0;
        esitoQuadratura = true;
        EsitoChiusuraBankFlag = false;
        gtipoCarta = CARD_TYPE_NONE;
        gpanCarta[0] = '\0';
        gtermid[0] = '\0';
        numBytesAttesi = kUntouchedBytes;
        timeoutBytesAttesi = kUntouchedSeconds;
        setcScontr("", false);
        setcDatiAgg("", false);
        driver = std::make_unique<Port232>();
    }

    ParsedAnswer parse(int op, const std::string& frame) { return call(op, frame, false); }
    // The Gemalto parser, which has no record (parsed.record stays empty).
    ParsedAnswer parseGemalto(int op, const std::string& frame) { return call(op, frame, true); }

    ParsedAnswer call(int op, const std::string& frame, bool gemalto) {
        std::vector<char> answer(kAnswerBuffer, '\0');
        char length[Port232::ANSWER_LENGTH_SIZE] = {0};
        char outcome[Port232::OUTCOME_SIZE] = {0};
        std::vector<char> record(kRecordBuffer, '\0');
        ParsedAnswer parsed;
        const int size = static_cast<int>(frame.size());
        parsed.result = gemalto
                            ? driver->scomponiMsgInGemalto(op, frame.c_str(), size, answer.data(),
                                                           answer.size(), length, outcome)
                            : driver->scomponiMsgInIngenico(op, frame.c_str(), size, answer.data(),
                                                            answer.size(), length, outcome,
                                                            record.data(), record.size());
        parsed.answerLength = length;
        parsed.answer = std::string(answer.data(), static_cast<std::size_t>(std::atoi(length)));
        parsed.outcome = outcome;
        parsed.record = record.data();
        parsed.receipt = storedReceipt();
        parsed.datiAgg = storedDatiAgg();
        return parsed;
    }

    void expectAwait(int bytes, int seconds) {
        EXPECT_EQ(numBytesAttesi, bytes);
        EXPECT_EQ(timeoutBytesAttesi, seconds);
    }

    PinpadLogCapture log;
    std::unique_ptr<Port232> driver;
};

}  // namespace testsupport
