// Fuzz target of the field rules of kelsid's terminal-operation requests: the bytes as a request
// text, checked with the amount rules of the payments and vouchers (eight digits) and of the
// advanced requests (ten), and the '$' rule of the celiac-diet texts. A request that keeps them
// carries amounts the frames take as they are and texts that do not split the data block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzHome.h"
#include "kelsid/front/RequestFieldRules.h"
#include "kelsid/front/RequestFrames.h"
#include "kelsid/front/TerminalHandOff.h"
#include "kelsid/setup/KelsidText.h"
#include "kelsid/setup/TerminalOperations.h"

namespace {

using fuzzsupport::require;
using RequestFieldRules::Rule;

constexpr std::size_t kMaxInput = 9000;  // kelsid's request buffer
constexpr int kAmountField = 7;
constexpr int kAdvancedAmountField = 8;
constexpr std::size_t kAmountDigits = 8;
constexpr std::size_t kAdvancedDigits = 10;
constexpr int kCelTextFields[] = {5, 10, 11};
constexpr std::size_t kVoucherFrameBytes = 26;  // head, amount, length, ETX and LRC
constexpr std::size_t kAmountAnswerBytes = 57;

std::string field(int n, const char* request, std::size_t size) {
    std::vector<char> out(size, '\0');
    Kelsid::getFieldCSV(n, request, out.data(), static_cast<int>(size));
    return out.data();
}

// An amount the rule keeps is 1 to digits decimal digits and goes whole into its frames.
void amountRule(const char* request, int pos, std::size_t digits) {
    const Rule rule = RequestFieldRules::amount(pos, digits);
    if (RequestFieldRules::firstBroken(&rule, 1, request) != 0) return;
    const std::string amount = field(pos, request, digits + 2);
    require(!amount.empty() && amount.size() <= digits);
    require(amount.find_first_not_of("0123456789") == std::string::npos);
    if (digits != kAmountDigits) return;
    std::vector<unsigned char> frame(RS232_OUT_SIZE);
    require(RequestFrames::ingenicoRequest(TerminalOp::PAGAMENTO_BPE, "12345678",
                                           amountValue(amount.c_str()), {}, frame.data(),
                                           frame.size()) == kVoucherFrameBytes);
    RequestFrames::AmountAnswerData answer;
    answer.importo = amount.c_str();
    answer.confermaImporto = "0";
    require(RequestFrames::creaMsgOperazioniINGENICO2(TerminalOp::PAGAMENTO, "12345678", 1, answer,
                                                      frame.data(),
                                                      frame.size()) == kAmountAnswerBytes);
}

// The celiac-diet texts the rules keep hold no '$'; the frame then carries them.
void celiacRules(const char* request) {
    Rule rules[sizeof kCelTextFields / sizeof kCelTextFields[0]];
    std::size_t count = 0;
    for (int pos : kCelTextFields) rules[count++] = RequestFieldRules::freeOf(pos, "$");
    const int broken = RequestFieldRules::firstBroken(rules, count, request);
    if (broken != 0) {
        require(field(broken, request, kMaxInput).find('$') != std::string::npos);
        return;
    }
    const std::string receipt = field(11, request, RECEIPT_NUMBER_SIZE);
    const std::string data = field(5, request, ADD_DATI_SIZE);
    const std::string rfu = field(10, request, RFU_SIZE);
    require((receipt + data + rfu).find('$') == std::string::npos);
    RequestFrames::IngenicoData frameData;
    frameData.receiptNumber = receipt.c_str();
    frameData.addDati = data.c_str();
    frameData.rfu = rfu.c_str();
    std::vector<unsigned char> frame(RS232_OUT_SIZE);
    require(RequestFrames::ingenicoRequest(TerminalOp::PAGAMENTO_CELIACHIA, "12345678", 1250,
                                           frameData, frame.data(), frame.size()) > 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    std::vector<char> request(data, data + size);
    request.push_back('\0');
    amountRule(request.data(), kAmountField, kAmountDigits);
    amountRule(request.data(), kAdvancedAmountField, kAdvancedDigits);
    celiacRules(request.data());
    return 0;
}
