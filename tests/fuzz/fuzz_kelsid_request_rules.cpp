// Fuzz target of the field rules of kelsid's terminal-operation requests: the bytes as a request
// text, checked with the amount rules of the payments and vouchers (eight digits) and of the
// advanced requests (ten), and the text rules of the celiac-diet and meal-voucher fields and of
// the transaction data (length, control characters, '$', '&'). A request that keeps them carries
// amounts the frames take as they are and texts that reach their frame or record whole, never
// splitting the data block nor ending the frame early; a broken rule names a field that breaks
// it.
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
#include "wire/KelsidFieldLimits.h"

namespace {

using fuzzsupport::require;
using RequestFieldRules::Rule;

constexpr std::size_t kMaxInput = 9000;  // kelsid's request buffer
constexpr int kAmountField = 7;
constexpr int kAdvancedAmountField = 8;
constexpr std::size_t kAmountDigits = 8;
constexpr std::size_t kAdvancedDigits = 10;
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

bool holdsControl(const std::string& text) {
    for (char c : text)
        if (KelsidFields::isControl(static_cast<unsigned char>(c))) return true;
    return false;
}

// The field the rule says breaks it is longer than allowed, holds a control character or one of
// the rule's separators.
void requireBroken(const Rule& rule, const char* request) {
    const std::string text = field(rule.pos, request, kMaxInput + 1);
    require(text.size() > rule.maxLength || holdsControl(text) ||
            text.find_first_of(rule.separators) != std::string::npos);
}

// Frame body between STX and ETX holds no control character.
void requirePlainBody(const std::vector<unsigned char>& frame, std::size_t length) {
    require(length > 3);
    for (std::size_t i = 1; i + 2 < length; ++i) require(!KelsidFields::isControl(frame[i]));
}

// The celiac-diet texts the rules keep reach the frame whole: the frame is built and its body
// holds no control character.
void celiacRules(const char* request) {
    using KelsidFields::kCeliacPartEnd;
    const char parts[] = {kCeliacPartEnd, '\0'};
    const Rule rules[] = {
        RequestFieldRules::frameText(KelsidFields::kVoucherDataField, KelsidFields::kVoucherDataMax,
                                     parts),
        RequestFieldRules::frameText(KelsidFields::kEanListField, KelsidFields::kEanListMax),
        RequestFieldRules::frameText(KelsidFields::kReservedField, KelsidFields::kReservedMax,
                                     parts),
        RequestFieldRules::frameText(KelsidFields::kCeliacReceiptField,
                                     KelsidFields::kCeliacReceiptMax, parts),
    };
    const int broken =
        RequestFieldRules::firstBroken(rules, sizeof rules / sizeof rules[0], request);
    if (broken != 0) {
        for (const Rule& rule : rules)
            if (rule.pos == broken) requireBroken(rule, request);
        return;
    }
    const std::string receipt = field(KelsidFields::kCeliacReceiptField, request, kMaxInput + 1);
    const std::string data = field(KelsidFields::kVoucherDataField, request, kMaxInput + 1);
    std::string list = field(KelsidFields::kEanListField, request, kMaxInput + 1);
    const std::string rfu = field(KelsidFields::kReservedField, request, kMaxInput + 1);
    require(receipt.size() < RECEIPT_NUMBER_SIZE && data.size() < ADD_DATI_SIZE &&
            list.size() < LIST_EAN_SIZE && rfu.size() < RFU_SIZE);
    for (char& c : list)
        if (c == kCeliacPartEnd) c = '-';  // as the listener's builder sends the list
    RequestFrames::IngenicoData frameData;
    frameData.receiptNumber = receipt.c_str();
    frameData.addDati = data.c_str();
    frameData.listEan = list.c_str();
    frameData.rfu = rfu.c_str();
    std::vector<unsigned char> frame(RS232_OUT_SIZE);
    const std::size_t length = RequestFrames::ingenicoRequest(
        TerminalOp::PAGAMENTO_CELIACHIA, "12345678", 1250, frameData, frame.data(), frame.size());
    require(length > 0);
    requirePlainBody(frame, length);
}

// The meal-voucher data the rule keeps fills its frame field whole, without control characters.
void voucherRule(const char* request) {
    const Rule rule = RequestFieldRules::frameText(KelsidFields::kVoucherDataField,
                                                   KelsidFields::kVoucherDataMax);
    if (RequestFieldRules::firstBroken(&rule, 1, request) != 0) {
        requireBroken(rule, request);
        return;
    }
    const std::string data = field(KelsidFields::kVoucherDataField, request, kMaxInput + 1);
    require(data.size() <= KelsidFields::kVoucherDataMax);
    RequestFrames::IngenicoData frameData;
    frameData.addDati = data.c_str();
    std::vector<unsigned char> frame(RS232_OUT_SIZE);
    const std::size_t length = RequestFrames::ingenicoRequest(
        TerminalOp::PAGAMENTO_BPE, "12345678", 1250, frameData, frame.data(), frame.size());
    require(length == kVoucherFrameBytes + data.size());
    requirePlainBody(frame, length);
}

// The transaction data the rule keeps fits the record's field whole, with no '&' and no control
// character.
void transactionDataRule(const char* request) {
    const char placeholder[] = {KelsidFields::kRecordPlaceholderChar, '\0'};
    const Rule rule = RequestFieldRules::frameText(KelsidFields::kPaymentDataField,
                                                   KelsidFields::kTransactionDataMax, placeholder);
    if (RequestFieldRules::firstBroken(&rule, 1, request) != 0) {
        requireBroken(rule, request);
        return;
    }
    const std::string data = field(KelsidFields::kPaymentDataField, request, kMaxInput + 1);
    require(data.size() < TRANSACTION_DATA_SIZE && !holdsControl(data) &&
            data.find(KelsidFields::kRecordPlaceholderChar) == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    std::vector<char> request(data, data + size);
    request.push_back('\0');
    amountRule(request.data(), kAmountField, kAmountDigits);
    amountRule(request.data(), kAdvancedAmountField, kAdvancedDigits);
    celiacRules(request.data());
    voucherRule(request.data());
    transactionDataRule(request.data());
    return 0;
}
