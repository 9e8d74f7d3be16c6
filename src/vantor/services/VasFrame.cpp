// Request frames over a VAS host link.
#include "vantor/services/VasFrame.h"

#include <vector>

#include "hostlink/HostFrame.h"
#include "log/HostLogger.h"

namespace VasFrame {

bool build(Server::IServerComunicator& link, const std::string& body, const Tags& tags,
           std::string& frame) {
    // Cleared first, so every false return, a failed compose included, leaves frame empty.
    frame.clear();
    Log::Host::logDebug("%s %s Messaggio da cifrare: %s", tags.unit, tags.build, body.c_str());
    std::string cipher;
    // An empty cipher counts as a failure too, so a link that reports success with no output never
    // yields a frame.
    if (!link.encryptMessage(body, cipher) || cipher.empty()) {
        Log::Host::logError("%s %s Errore cifratura messaggio", tags.unit, tags.build);
        return false;
    }
    const std::string merchant = link.getMerchant();
    // Room for the merchant, the cipher, HostFrame's overhead and a terminating zero; the buffer
    // starts zeroed.
    std::vector<char> out(merchant.size() + cipher.size() + HostFrame::kOverhead + 1, '\0');
    if (HostFrame::compose(merchant.c_str(), cipher.c_str(), out.data(), out.size()) == 0)
        return false;
    // Copies the composed text up to its first zero byte.
    frame = out.data();
    Log::Host::logDebug("%s %s Messaggio cifrato completo: %s", tags.unit, tags.build,
                        frame.c_str());
    return true;
}

}  // namespace VasFrame
