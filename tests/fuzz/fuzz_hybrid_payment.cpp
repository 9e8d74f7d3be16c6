// Fuzz target of hybrid payments: Hybrid::PaymentManager on a cash-register request, the VAS
// answers and the terminal's answers taken from the input (parts split at newlines: request,
// "INIT" answer, "PATCH" answer, terminal bytes), over a link that enciphers nothing of its own
// and a PIN pad channel that answers every wait with the terminal bytes. The result is true only
// after a "PATCH" answer "OK", whose data text is then the output.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/UtilityText.h"
#include "config/IniDidazizo.h"
#include "fuzz/FuzzHome.h"
#include "log/HostLogger.h"
#include "vantor/pos/PosManager.h"
#include "vantor/services/HybridPayment.h"

namespace {

constexpr char kSplit = '\n';
constexpr char kIni[] =
    "SERIALE=COM1\nPOS=INGENICO\nIPSSASERVER=127.0.0.1\nPORTASSASERVER=1\nSSA_NOTIFICATIONS=1\n"
    "TIPO_SCAMBIO_IMPORTO=NONE\nIP_POS=127.0.0.1\nPORT_POS_BPE=1\nTMO_IMPORTO=1\n";

// A link whose answers are the test's bytes, in turn.
class BytesLink : public Server::IServerComunicator {
  public:
    explicit BytesLink(std::vector<std::string> bodies) : answers(std::move(bodies)) {
        rupp = "0000000000000777";
        merchant = "000000000000777";
    }
    bool fullSendReceive(const std::string&, std::string& answerBody) override {
        if (next >= answers.size()) return false;
        answerBody = answers[next++];
        return true;
    }
    bool encryptMessage(const std::string&, std::string& cipher) override {
        cipher = "00112233445566778899aabbccddeeff";
        return true;
    }
    bool decryptMessage(const std::string&, std::string&) override { return false; }
    bool connect() override { return true; }
    bool sendReceive(const std::string&, std::string&) override { return false; }

  private:
    std::vector<std::string> answers;
    std::size_t next = 0;
};

// A terminal channel that takes every frame and answers every wait with the same bytes.
class BytesChannel : public Pos::IComunicator {
  public:
    explicit BytesChannel(std::string bytes) : answer(std::move(bytes)) {}
    int Open_new(const std::string&, const std::string&, int*) override { return 0; }
    int Open(const std::string&, int*) override { return 0; }
    bool ConnettiPOS(const std::string&, int) override { return true; }
    int getSerialPortNumber() override { return 0; }
    Serial* getSerial() override { return nullptr; }
    bool AttendiDati(int, int&, int, char* buffer, std::size_t capacity, int& received) override {
        const std::size_t n = answer.size() < capacity ? answer.size() : capacity - 1;
        std::memcpy(buffer, answer.data(), n);
        buffer[n] = '\0';
        received = static_cast<int>(n);
        return true;
    }
    bool PutDati(const char*, int) override { return true; }
    bool Close() override { return true; }

  private:
    std::string answer;
};

void prepare() {
    static const bool done = [] {
        Log::Host::replace(std::make_shared<fuzzsupport::DiscardLogger>());
        const std::string path = fuzzsupport::writeHomeFile(
            "EMV_didazizo.ini", reinterpret_cast<const std::uint8_t*>(kIni), sizeof kIni - 1);
        fuzzsupport::require(Ini::Didazizo::leggiIni(path));
        return true;
    }();
    (void)done;
}

std::vector<std::string> parts(const std::string& input) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t at = input.find(kSplit, from);
        if (at == std::string::npos) break;
        out.push_back(input.substr(from, at - from));
        from = at + 1;
    }
    out.push_back(input.substr(from));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepare();
    std::vector<std::string> p = parts(std::string(reinterpret_cast<const char*>(data), size));
    p.resize(4);
    auto* driver = new Pos::Manager(Pos::TipoOperazione::PAGAMENTO, new BytesChannel(p[3]));
    driver->setPublishState(false);
    Hybrid::PaymentManager manager(nullptr, nullptr, new BytesLink({p[1], p[2]}), driver);
    std::string output;
    const bool ok = manager.manageRequest(p[0], output);
    if (ok) {
        const std::vector<std::string> patch = Utility::splitCSV(p[2], ';');
        fuzzsupport::require(patch.size() >= 3 && patch[1] == "OK" && output == patch[2]);
    }
    return 0;
}
