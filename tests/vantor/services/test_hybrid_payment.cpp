// The hybrid payment manager and the PagoPA texts without hosts: a body the link does not
// encipher is never sent, an exception inside the conversation ends it as a KO record, and the
// KO records and additional data have their fixed forms.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "vantor/services/HybridPayment.h"
#include "vantor/worker/PagoPa.h"

namespace {

// A link that records what it is asked and answers as the test says.
class FakeLink : public Server::IServerComunicator {
  public:
    explicit FakeLink(std::vector<std::string>* sentFrames) : frames(sentFrames) {
        rupp = "0000000000000777";
        merchant = "MERCH001";
    }
    bool fullSendReceive(const std::string& request, std::string& answerBody) override {
        frames->push_back(request);
        if (raise) throw std::runtime_error("guasto");
        answerBody = "R;KO;NO;";
        return true;
    }
    bool encryptMessage(const std::string&, std::string& cipher) override {
        cipher = enciphers ? "00112233445566778899aabbccddeeff" : "";
        return enciphers;
    }
    bool decryptMessage(const std::string&, std::string&) override { return false; }
    bool connect() override { return true; }
    bool sendReceive(const std::string&, std::string&) override { return false; }

    bool enciphers = true;
    bool raise = false;

  private:
    std::vector<std::string>* frames;
};

const char kRequest[] = "ECR;0001;76;0000012345;TERM01;1250;300;2;TXID;R1;R2;5F";

TEST(HybridPaymentManager, FailuresBeforeTheCardEndAsKoRecords) {
    struct Case {
        const char* name;
        bool enciphers;
        bool raise;
        std::string output;
        std::size_t frames;
    };
    const std::vector<Case> cases = {
        {"body not enciphered", false, false, "KO$TCP ERROR$$$$$$$$$", 0},
        {"exception in the exchange", true, true, "KO$INTERNAL GENERIC ERROR$$$$$$$$$", 1},
        {"INIT refused", true, false, "NO", 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> frames;
        auto* link = new FakeLink(&frames);
        link->enciphers = c.enciphers;
        link->raise = c.raise;
        Hybrid::PaymentManager manager(nullptr, nullptr, link, nullptr);
        std::string output;
        EXPECT_FALSE(manager.manageRequest(kRequest, output)) << c.name;
        EXPECT_EQ(output, c.output) << c.name;
        EXPECT_EQ(frames.size(), c.frames) << c.name;
    }
}

TEST(PagoPaTexts, KoRecordsAndAdditionalData) {
    EXPECT_EQ(PagoPa::buildMsgEsitoKO("60", "MOTIVO"), "KO$MOTIVO$$$$$$$$");
    EXPECT_EQ(PagoPa::buildMsgEsitoKO("61", ""), "KO$$$$$$$$$");
    EXPECT_EQ(PagoPa::buildMsgEsitoKO("62", "MOTIVO"), "");
    EXPECT_EQ(Hybrid::PaymentManager::buildKoCsv("KO", "X"), "KO$X$$$$$$$$$");
    EXPECT_EQ(PagoPa::getDatiAggiuntiviPagamentoPOSPA("P", "T", "", "R2"), "P$T$$R2$");
}

}  // namespace
