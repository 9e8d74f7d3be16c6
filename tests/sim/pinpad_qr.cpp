// QR display on the PIN pad emulator (see pinpad_qr.h).
#include "sim/pinpad_qr.h"

#include <cstdio>

namespace pinpadsim {
namespace qr {

namespace {

const char* const kShowQrHead = "999999990BQ";
const char* const kShowResultHead = "999999990BE";
constexpr std::size_t kLengthDigits = 3;

// The terminal's side of one display frame: taken once when acknowledged, otherwise each of
// the driver's sends refused or left unanswered.
void answerFrame(Reply reply, std::vector<Step>& steps) {
    const int sends = reply == Reply::Ack ? 1 : kDisplaySends;
    for (int i = 0; i < sends; ++i) {
        steps.push_back(Step::expectFrame(kDisplayExpectMs));
        if (reply == Reply::Ack) steps.push_back(Step::sendAck());
        if (reply == Reply::Nak) steps.push_back(Step::sendNak());
    }
}

}  // namespace

std::string showQrBody(const std::string& qrData) {
    return kShowQrHead + qrData;
}

std::string showResultBody(const std::string& text) {
    char length[kLengthDigits + 2];
    std::snprintf(length, sizeof length, "%03zu", text.size());
    return kShowResultHead + std::string(length) + text;
}

std::vector<Step> displayScript(Reply forQr, Reply forResult, bool handshake) {
    std::vector<Step> steps;
    answerFrame(forQr, steps);
    if (forQr != Reply::Ack) return steps;
    if (handshake) steps.push_back(Step::expectHandshake(kDisplayExpectMs));
    answerFrame(forResult, steps);
    return steps;
}

}  // namespace qr
}  // namespace pinpadsim
