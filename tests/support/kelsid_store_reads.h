// What the cash register would read of kelsid's result store, as strings for the tests' checks.
// Header only: a test that includes it links kelsid's units.
#pragma once

#include <string>

#include "kelsid/front/PinpadHandOff.h"
#include "kelsid/front/ResultStore.h"

namespace kelsidstore {

inline std::string errorCode() {
    char code[NUMERR_OUT_SIZE];
    getNumErr(code, sizeof code);
    return code;
}

inline std::string receipt() {
    char text[SCONTRINO_SIZE];
    getcScontr(text, sizeof text);
    return text;
}

inline std::string datiAgg() {
    char text[DATIAGG_SIZE];
    getcDatiAgg(text, sizeof text);
    return text;
}

inline std::string runningTicket() {
    char ticket[TICKET_SIZE];
    getTicket(ticket);
    return ticket;
}

}  // namespace kelsidstore
