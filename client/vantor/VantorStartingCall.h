// The starting operations of gift cards, vouchers, bills, PagoPA and hybrid payments: their
// texts around the request, their ticket and their one exchange with vantor.
#pragma once

#include "client/vantor/VantorCall.h"

namespace vantorlib {

// Console text that shows a request (without its checksum) when no log line does.
constexpr const char* kSentConsoleFormat = "\nMessaggio inviato al vantor: %s";

// The texts of one starting operation besides its own first console text.
struct StartTexts {
    const char* name;         // the exported name, which its forced log lines give
    const char* logText;      // log line naming the operation (null: none)
    bool logTextOnConsole;    // logText again on the console, after a line end
    const char* sentLogText;  // log line before the request, which then follows in the log;
                              // null: the request goes to the console (kSentConsoleFormat)
};

// One starting operation: writes its naming texts when it is made; the request it composes is
// shown and exchanged by send, whose result is the answer's field 5 (0 when absent).
class StartingCall : public Call {
  public:
    explicit StartingCall(const StartTexts& texts);

    // Draws the request's ticket, copies its ten characters into callerTicket (when given)
    // and returns it for the request.
    const char* newTicket(char* callerTicket);
    // Shows the request as the texts say and exchanges it: 1009 when nothing was exchanged.
    int send();

  private:
    const StartTexts& m_texts;
    char m_ticket[client::kTicketSize] = {};
};

}  // namespace vantorlib
