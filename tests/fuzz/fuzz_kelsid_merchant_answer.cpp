// Fuzz target of the merchant server's answers. The first byte picks the road: the rest as a
// received answer (the answer check, then deciphering under the message key of the terminal
// identifier and reading the clear answer as a fidelity payment, a status and an advanced
// payment), or as a clear answer read the same way directly, its QR data prepared for the
// terminal under a pay type from the second byte and framed, and Base64-decoded as a code.
// Every buffer has exactly its caller's size; every output stays terminated inside it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzDriver.h"
#include "fuzz/FuzzHome.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/merchant/MerchantAnswer.h"

namespace {

using fuzzsupport::require;

constexpr char kTerminalId[] = "X000000000002024";
constexpr int kRoads = 2;
constexpr int kPayTypes = 10;

template <std::size_t N>
bool terminated(const char (&text)[N]) {
    return std::memchr(text, '\0', N) != nullptr;
}

void read(const char* clear) {
    MerchantAnswer::Payment payment;
    MerchantAnswer::readPayment(clear, payment);
    require(terminated(payment.outcome) && terminated(payment.type) &&
            terminated(payment.message) && terminated(payment.terminalId));
    MerchantAnswer::Status status;
    MerchantAnswer::readStatus(clear, status);
    require(terminated(status.status) && terminated(status.message) && terminated(status.outcome));
    MerchantAnswer::Advanced advanced;
    MerchantAnswer::readAdvanced(clear, advanced);
    require(terminated(advanced.text) && terminated(advanced.outcome) &&
            terminated(advanced.description) && terminated(advanced.paymentId) &&
            terminated(advanced.qrData));
}

void asReceived(const std::uint8_t* data, std::size_t size) {
    const std::size_t kept =
        size < Port232::MERCHANT_ANSWER_SIZE - 1 ? size : Port232::MERCHANT_ANSWER_SIZE - 1;
    std::vector<char> answer(data, data + kept);
    answer.push_back('\0');
    char error[Port232::MERCHANT_ERROR_SIZE] = {0};
    const int checked = Port232::VerifyMsgDTP(answer.data(), static_cast<int>(kept),
                                              Port232::MERCHANT_MARKER, error, sizeof error);
    require((checked == 1 && error[0] == '\0') || (checked == 0 && error[0] != '\0'));
    std::vector<unsigned char> clear(Port232::MERCHANT_FRAME_SIZE, 0xAA);
    const int rc = Port232::DeCifraMsg(Port232::MERCHANT_MARKER, kTerminalId,
                                       reinterpret_cast<const unsigned char*>(answer.data()),
                                       static_cast<int>(kept), clear.data(), clear.size());
    require(rc == 0 || rc == 1);
    if (rc == 0) return;
    require(std::memchr(clear.data(), '\0', clear.size()) != nullptr);
    read(reinterpret_cast<const char*>(clear.data()));
}

void asClear(int payType, const std::uint8_t* data, std::size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    read(text.data());
    MerchantAnswer::Advanced advanced;
    MerchantAnswer::readAdvancedText(text.data(), advanced);
    const int rc = MerchantAnswer::prepareQrData(advanced.qrData, sizeof advanced.qrData, payType);
    require((rc == 0 || rc == 1) && terminated(advanced.qrData));
    unsigned char frame[Port232::QR_FRAME_SIZE];
    const int len = Port232::BuildShowQrCodeMessagePos(advanced.qrData, frame, sizeof frame);
    require(len >= 0 && static_cast<std::size_t>(len) <= sizeof frame);
    const int resultLen = Port232::BuildShowQrCodeResultPos(advanced.outcome, advanced.description,
                                                            frame, sizeof frame);
    require(resultLen >= 0 && static_cast<std::size_t>(resultLen) <= sizeof frame);
    char decoded[MerchantAnswer::QR_FIELD_SIZE];
    const int n = Port232::Base64decode(decoded, sizeof decoded, text.data());
    require(n >= 0 && static_cast<std::size_t>(n) < sizeof decoded && decoded[n] == '\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::quietDriver();
    if (size < 2) return 0;
    if (data[0] % kRoads == 0) {
        asReceived(data + 1, size - 1);
    } else {
        asClear(data[1] % kPayTypes, data + 2, size - 2);
    }
    return 0;
}
