// Second-generation gift cards (codes 77 to 82): one enciphered exchange with the VAS host
// through a host link per request, from the cash register's request to the message, data,
// error code and state the worker stores.
#pragma once

#include <pthread.h>

#include <string>

#include "base/SmartPtr.h"
#include "hostlink/IServerComunicator.h"
#include "vantor/setup/DatiOperazione.h"

namespace Giftcard {

class Manager {
  public:
    // Keeps the record and its mutex for the caller and takes ownership of the link.
    Manager(DatiOperazione* record, pthread_mutex_t* recordMutex, Server::IServerComunicator* link);
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // Runs the operation code on the request text (the whole ';' request of the cash
    // register). Outputs: state 105 (check mode) or 107 with the error code "000", the answer's
    // data and message after an "OK"; otherwise state 104 with "010" (bad request or answer,
    // exception), "003" (exchange failed, message "TCP ERROR") or "011" (the host refused,
    // message its text). True after an "OK" only. Raises nothing.
    bool manageRequest(const std::string& code, const std::string& request, std::string& message,
                       std::string& data, std::string& errorCode, int* state);

    // The host's message kind of an operation code (77 to 82, on its first two characters);
    // false with an empty kind for any other code.
    static bool tipoOpLibTotipoOpVas(const std::string& code, std::string& kind);

    // The request frame of a body of ten fields (kind with "CH" in check mode, card, tag with
    // field 4, amount, reference, time stamp, EAN code, the two reserved fields), enciphered
    // and framed by the link. False when the link does not encipher the body.
    bool buildMessageVas(const std::string& kind, const std::string& field4,
                         const std::string& amount, int checkMode, const std::string& ean,
                         const std::string& card, const std::string& txRef, const std::string& rfu1,
                         const std::string& rfu2, std::string& frame);

  private:
    bool run(const std::string& code, const std::string& request, std::string& message,
             std::string& data, std::string& errorCode, int* state);

    // Held for the caller; the operations here write no record field.
    [[maybe_unused]] DatiOperazione* record;
    [[maybe_unused]] pthread_mutex_t* recordMutex;
    my_unique_ptr<Server::IServerComunicator> link;
};

}  // namespace Giftcard
