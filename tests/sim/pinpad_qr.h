// QR display on the PIN pad emulator: the bodies of the show-QR and show-result frames the
// driver sends, and the terminal's side of one display as a script of emulator steps.
#pragma once

#include <string>
#include <vector>

#include "sim/pinpad_emulator.h"

namespace pinpadsim {
namespace qr {

// Long enough for the driver's 3-second wait for ACK before it sends again.
constexpr int kDisplayExpectMs = 6000;
constexpr int kDisplaySends = 3;  // the driver sends a display frame at most this often

// The terminal's answer to each display frame.
enum class Reply { Ack, Nak, Silence };

// "999999990BQ" + the QR data.
std::string showQrBody(const std::string& qrData);
// "999999990BE" + the length of text in 3 digits + text ("OK|PAGATO").
std::string showResultBody(const std::string& text);

// One display as the terminal takes it. Ack: the QR frame is acknowledged, then the handshake
// is expected (when asked) and the result frame answered by forResult. Nak: the QR frame is
// refused each of the three times it comes; Silence: it comes three times unanswered; nothing
// more follows either. The result frame is answered the same way by its own reply. Every
// expectation waits kDisplayExpectMs (a caller may lengthen the wait of one step) and checks
// the frame kind only: the bodies are in units().
std::vector<Step> displayScript(Reply forQr, Reply forResult, bool handshake);

}  // namespace qr
}  // namespace pinpadsim
