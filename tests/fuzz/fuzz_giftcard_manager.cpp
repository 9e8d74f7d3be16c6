// Fuzz target of the second-generation gift cards: Giftcard::Manager on a cash-register request
// and a VAS answer body taken from the input (split at its first newline), over a link that
// enciphers nothing of its own and answers with those bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/FuzzHome.h"
#include "log/HostLogger.h"
#include "vantor/services/GiftcardManager.h"
#include "vantor/setup/VantorConstants.h"

namespace {

constexpr char kMerchant[] = "000000000000777";
constexpr char kRupp[] = "0000000000000777";
constexpr char kCipher[] = "00112233445566778899aabbccddeeff";
constexpr char kSplit = '\n';
constexpr const char* kCodes[] = {"77", "80", "82", "76"};

// A link whose answer body is the test's bytes.
class BytesLink : public Server::IServerComunicator {
  public:
    explicit BytesLink(std::string body) : answer(std::move(body)) {
        rupp = kRupp;
        merchant = kMerchant;
    }
    bool fullSendReceive(const std::string&, std::string& answerBody) override {
        answerBody = answer;
        return true;
    }
    bool encryptMessage(const std::string&, std::string& cipher) override {
        cipher = kCipher;
        return true;
    }
    bool decryptMessage(const std::string&, std::string&) override { return false; }
    bool connect() override { return true; }
    bool sendReceive(const std::string&, std::string&) override { return false; }

  private:
    std::string answer;
};

void quietHostLog() {
    static const bool done = [] {
        fuzzsupport::home();
        Log::Host::replace(std::make_shared<fuzzsupport::DiscardLogger>());
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quietHostLog();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find(kSplit);
    const std::string request = input.substr(0, split);
    const std::string answer = split == std::string::npos ? input : input.substr(split + 1);
    for (const char* code : kCodes) {
        DatiOperazione record = {};
        pthread_mutex_t recordMutex = PTHREAD_MUTEX_INITIALIZER;
        Giftcard::Manager manager(&record, &recordMutex, new BytesLink(answer));
        std::string message;
        std::string dataText;
        std::string errorCode;
        int state = 0;
        const bool ok = manager.manageRequest(code, request, message, dataText, errorCode, &state);
        // A success is an approved state; anything else ends at 104 with a code.
        fuzzsupport::require(ok ? (state == ATT_CONF || state == CONFERMATO) : state == TRN_KO);
        fuzzsupport::require(!errorCode.empty());
    }
    return 0;
}
