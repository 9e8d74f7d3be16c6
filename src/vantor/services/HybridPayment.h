// Hybrid payments (code 76): the VAS host opens the payment ("INIT", answered "OX"), the card
// amount is paid on the PIN pad through the PIN pad driver, and the VAS host learns the card
// outcome ("PATCH"), whose answer decides the result.
#pragma once

#include <pthread.h>

#include <string>
#include <vector>

#include "base/SmartPtr.h"
#include "hostlink/IServerComunicator.h"
#include "vantor/pos/PosManager.h"
#include "vantor/setup/DatiOperazione.h"

namespace Hybrid {

class PaymentManager {
  public:
    // Keeps the record and its mutex for the caller; takes ownership of the link and the
    // driver (the driver is deleted first).
    PaymentManager(DatiOperazione* record, pthread_mutex_t* recordMutex,
                   Server::IServerComunicator* link, Pos::Manager* driver);
    PaymentManager(const PaymentManager&) = delete;
    PaymentManager& operator=(const PaymentManager&) = delete;

    // Runs the conversation on the cash register's request. True when the "PATCH" answer is
    // "OK"; output gets the final answer's data text, the data text of an "INIT" answer other
    // than "OX", or a KO record (for a charged card whose "PATCH" brought no readable decision,
    // "OK" or "KO": "TCP ERROR", the statement that the card was charged and the payment not
    // confirmed, the card receipt, ticket, amount, terminal id and host reference). Raises
    // nothing.
    bool manageRequest(const std::string& request, std::string& output);

    // The body of kind ("INIT" or "PATCH") framed over the link into frame; false when the
    // link does not encipher it.
    bool buildMessageVas(long long amount1, long long amount2, const std::string& type,
                         const std::string& kind, const std::string& text7,
                         const std::string& text8, const std::string& text9, std::string& frame);

    // outcome, '$', text, then nine '$' (eleven parts).
    static std::string buildKoCsv(const std::string& outcome, const std::string& text);

    // True when the last conversation ended with the card charged and no readable decision of
    // the host on the "PATCH" (no answer, a short one, an outcome other than "OK" and "KO", an
    // exception of any kind): the payment is not confirmed. Set from the terminal's approval on.
    bool cardChargedNotConfirmed() const { return chargedNotConfirmed; }

  private:
    struct Request;
    // What the store needs to settle a charged card with the host.
    struct ChargedCard {
        std::string receipt;
        std::string ticket;
        std::string amount;
        std::string terminal;
        std::string hostReference;
        std::string termId;
    };
    // How one exchange with the VAS host ended.
    enum class Exchange { Answered, LinkFailed, ShortAnswer };
    bool converse(const Request& r, std::string& output);
    // One exchange of kind: Answered with its answer's ';' fields, otherwise output the KO
    // record.
    Exchange exchange(const Request& r, const std::string& kind, const std::string& text7,
                      const std::string& text8, const std::string& text9,
                      std::vector<std::string>& fields, std::string& output);
    // The terminal approved the card: from here on the payment ends as not confirmed unless
    // the host decides it. The flag is set before anything that can fail.
    void markCharged(const Request& r, const std::string& cardAnswer,
                     const std::string& hostReference);
    // The card was charged and the host's decision never came: the KO record with the
    // evidence and an ERROR line for the store to settle the payment with the host.
    void reportNotConfirmed(std::string& output);
    // How an exception ends the conversation: a charged card as not confirmed, anything
    // before the approval as the KO record "INTERNAL GENERIC ERROR".
    void endOnException(std::string& output);

    // Kept for the caller; the conversation itself writes no field of the record.
    [[maybe_unused]] DatiOperazione* record;
    [[maybe_unused]] pthread_mutex_t* recordMutex;
    my_unique_ptr<Server::IServerComunicator> link;
    my_unique_ptr<Pos::Manager> driver;
    bool chargedNotConfirmed = false;
    ChargedCard charged;
};

}  // namespace Hybrid
