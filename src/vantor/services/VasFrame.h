// The request frame of a body sent over a VAS host link: the body enciphered by the link, then
// the link's merchant identifier, the length, the cipher and the check digits. Shared by the
// managers that talk to the VAS host through a link.
#pragma once

#include <string>

#include "hostlink/IServerComunicator.h"

namespace VasFrame {

// The log tags of the building manager.
struct Tags {
    const char* unit;
    const char* build;
};

// Frames body over link into frame. False, frame empty, when the link does not encipher the
// body or the frame cannot be composed: such a body is never sent.
bool build(Server::IServerComunicator& link, const std::string& body, const Tags& tags,
           std::string& frame);

}  // namespace VasFrame
