// Requests that vantor refuses before anything leaves it, end to end: vantor runs against the host
// simulator (MU, VAS and new-protocol endpoints), the PIN pad emulator over loopback TCP and the
// SSA host simulator; a table of requests whose amount its field cannot carry or whose till text
// holds the separator its receiver splits the field on ends at 104 while no host, terminal or
// notification host sees a connection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/host_sim.h"
#include "sim/pinpad_emulator.h"
#include "sim/ssa_host_sim.h"
#include "vantor/pos/pos_fixture.h"
#include "vantor/services/road_fixture.h"

namespace {

using roadtest::kGiftEndpoints;
using roadtest::kMsgErr;
using roadtest::kMsgEsito;
using roadtest::VAS_PRIMARY;

constexpr char kTicket[] = "0000012345";
constexpr char kRefusedText[] = "DATI RICHIESTA NON VALIDI";
constexpr char kRefusedPagoPa[] = "KO$DATI RICHIESTA NON VALIDI$$$$$$$$";
constexpr char kMalformedV2[] = "INTERNAL ERROR";
constexpr char kMalformedHybrid[] = "KO$INTERNAL ERROR$$$$$$$$$";

std::string t(const std::string& head, const std::string& tail) {
    return head + kTicket + tail;
}

class RefusalRoad : public roadtest::VantorRoad {
  protected:
    // vantor with the gift key set, the terminal on the emulator and the SSA simulator.
    void startAll() {
        pad = std::make_unique<pinpadsim::PinpadEmulator>(pinpadsim::listenTcp());
        paymentIni = postest::paymentIni({{"PORT_POS", std::to_string(pad->port())},
                                          {"PORTASSASERVER", std::to_string(ssa.port())}});
        startGift();
    }
    int hostConnections() const {
        int total = 0;
        for (int endpoint = 0; endpoint < kGiftEndpoints; ++endpoint)
            total += sim->accepted(endpoint);
        return total;
    }

    sim::SsaHostSim ssa;
    std::unique_ptr<pinpadsim::PinpadEmulator> pad;
};

// One refused request: the error text ("27") and the outcome text of the record, each checked
// when not null.
struct Case {
    const char* label;
    std::string request;
    const char* msgErr;
    const char* msgEsito;
};

TEST_F(RefusalRoad, BadAmountsAndSplitTextsReachNoHostNorTheTerminal) {
    startAll();
    const std::vector<Case> cases = {
        // Top-ups: the amount in 8 digits, one '|' in the product field.
        {"negative sale", t("ECR;0001;00;", ";000000000001;EUR;-0000150;TIM10|;"), kRefusedText,
         nullptr},
        {"sale of 9 digits", t("ECR;0001;00;", ";000000000001;EUR;100000000;TIM10|;"), kRefusedText,
         nullptr},
        {"second bar in a sale's product", t("ECR;0001;00;", ";000000000001;EUR;00000150;TIM|10|;"),
         kRefusedText, nullptr},
        {"confirmation amount with a comma", "ECR;0001;02;ID1;000000000001;EUR;1,50;TIM10|;",
         kRefusedText, nullptr},
        // First-generation gift cards: the amount in 8 digits.
        {"negative gift activation", t("ECR;0;30;", ";EAN;EUR;-100;CARD;"), kRefusedText, nullptr},
        {"gift payment of 9 digits", t("ECR;0;32;", ";EAN;EUR;123456789;CARD;"), kRefusedText,
         nullptr},
        // External gift cards: head and card inside the tag "|<head>-<card>", 9 characters of
        // amount.
        {"bar in an external head", t("ECR;EUR;64;", ";0;HEAD|X;CARD;100;"), kRefusedText, nullptr},
        {"dash in an external card", t("ECR;EUR;65;", ";;HEAD;CA-RD;100;"), kRefusedText, nullptr},
        {"negative external amount", t("ECR;EUR;64;", ";0;HEAD;CARD;-250;"), kRefusedText, nullptr},
        {"external amount of 10 digits", t("ECR;EUR;65;", ";;HEAD;CARD;1234567890;"), kRefusedText,
         nullptr},
        // Second-generation gift cards: refused as a malformed request.
        {"bar in a second-generation tag", "ECR;;79;TAG|9999;100;0;EAN;CARD;;;;", kMalformedV2,
         nullptr},
        {"negative second-generation amount", "ECR;;77;3;-250;0;EAN;CARD;;;;", kMalformedV2,
         nullptr},
        {"second-generation amount beyond 32 bits", "ECR;;78;3;4294967396;0;EAN;CARD;;;;",
         kMalformedV2, nullptr},
        // Meal vouchers: texts in front of the list's tags.
        {"bar in a committed coupon", "ECR;EUR;41;TX;RUPP;COUPON|OTHERLIST;1;LAST;", kRefusedText,
         nullptr},
        {"bar in an availability coupon", t("ECR;EUR;40;", ";RUPP;C|X;1;LAST"), kRefusedText,
         nullptr},
        {"bar in a voucher code", t("ECR;EUR;52;", ";SC;DEV;1;B|X;LAST;"), kRefusedText, nullptr},
        {"bar in voucher parameters", t("ECR;EUR;54;", ";P=1|X;LAST;"), kRefusedText, nullptr},
        // Bills: the bill code in front of its tag, the amounts, the reference in front of '$'.
        {"bar in a bill number", t("ECR;EUR;44;", ";B|X;"), kRefusedText, nullptr},
        {"negative postal bill", t("ECR;EUR;47;", ";U;-12,50;N;"), kRefusedText, nullptr},
        {"negative utility bill", t("ECR;EUR;69;", ";ACC;-500;N;"), kRefusedText, nullptr},
        {"dollar in a utility-bill reference", "ECR;EUR;70;REF$999;150;", kRefusedText, nullptr},
        {"negative commission", "ECR;EUR;70;REF;-150;", kRefusedText, nullptr},
        {"dollar in a cancelled reference", "ECR;EUR;71;REF$1;0;", kRefusedText, nullptr},
        // PagoPA: the KO record of the refusal besides the error text.
        {"negative notice", t("ECR;0001;60;", ";QR;XC;A;E;T;-1250;R1;R2;"), kRefusedText,
         kRefusedPagoPa},
        {"notice of 10 digits", t("ECR;0001;60;", ";QR;XC;A;E;T;1234567890;R1;R2;"), kRefusedText,
         kRefusedPagoPa},
        {"notice amount wider than 9 characters",
         t("ECR;0001;60;", ";QR;XC;A;E;T;0000000001250;R1;R2;"), kRefusedText, kRefusedPagoPa},
        {"negative card payment", t("ECR;0001;63;", ";-12500;PAY;TX;R1;R2;"), kRefusedText,
         kRefusedPagoPa},
        {"card payment of 9 digits", t("ECR;0001;63;", ";100000000;PAY;TX;R1;R2;"), kRefusedText,
         kRefusedPagoPa},
        {"dollar in a payment id", t("ECR;0001;63;", ";12500;PAYID$FAKE;IDTX;R1;R2;"), kRefusedText,
         kRefusedPagoPa},
        // Hybrid payment: refused as a malformed request.
        {"negative hybrid card amount", t("ECR;0001;76;", ";TERM;-1;0;1;TX;R1;R2;"), nullptr,
         kMalformedHybrid},
        {"hybrid second amount beyond 32 bits",
         t("ECR;0001;76;", ";TERM;1250;4294967396;1;TX;R1;R2;"), nullptr, kMalformedHybrid},
        {"ampersand in a hybrid transaction id", t("ECR;0001;76;", ";TERM;1250;0;1;TX&&&;R1;R2;"),
         nullptr, kMalformedHybrid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const roadtest::Outcome o = run(c.request);
        EXPECT_EQ(o.state, 104);
        EXPECT_EQ(o.code, "010");
        const std::vector<std::string> r = record();
        ASSERT_GT(r.size(), kMsgErr);
        if (c.msgErr != nullptr) {
            EXPECT_EQ(r[kMsgErr], c.msgErr);
        }
        if (c.msgEsito != nullptr) {
            EXPECT_EQ(r[kMsgEsito], c.msgEsito);
        }
    }
    EXPECT_EQ(hostConnections(), 0);
    EXPECT_EQ(pad->connections(), 0);
    EXPECT_EQ(ssa.connections(), 0);

    // The same operation with its reference free of '$' still reaches the host.
    sim->script(VAS_PRIMARY, hostsim::Reply::good("RUPP;00;OK;X;Y;"));
    run("ECR;EUR;70;REF;150;");
    ASSERT_TRUE(sim->waitReceived(VAS_PRIMARY, 1));
    EXPECT_NE(body(VAS_PRIMARY, 0).find(";VBC;REF$150;"), std::string::npos)
        << body(VAS_PRIMARY, 0);
}

}  // namespace
