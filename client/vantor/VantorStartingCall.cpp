// The starting operations of gift cards, vouchers, bills, PagoPA and hybrid payments: their
// texts around the request, their ticket and their one exchange with vantor.
#include "client/vantor/VantorStartingCall.h"

#include <cstring>

#include "base/BoundedCopy.h"
#include "client/vantor/VantorRuntime.h"

namespace vantorlib {

StartingCall::StartingCall(const StartTexts& texts) : Call(texts.name), m_texts(texts) {
    if (texts.logText == nullptr) return;
    logga(texts.logText, 0);
    if (texts.logTextOnConsole) console("\n%s", texts.logText);
}

const char* StartingCall::newTicket(char* callerTicket) {
    client::drawRequestTicket(m_ticket, callerTicket);
    return m_ticket;
}

int StartingCall::send() {
    // The request as shown: without its two checksum characters.
    char shown[kMaxRequestLength + 1] = {};
    const size_t length = std::strlen(request());
    if (length >= static_cast<size_t>(client::kChecksumLength))
        copyBounded(shown, sizeof shown, request(), length - client::kChecksumLength);
    if (m_texts.sentLogText == nullptr) {
        console(kSentConsoleFormat, shown);
    } else {
        logga(m_texts.sentLogText, 0);
        logga(shown, 0);
    }
    return exchange(ExchangeTexts{});
}

}  // namespace vantorlib
