// Branch of second-generation gift cards (codes 77 to 82): a VAS link and a Giftcard::Manager
// per request, and the store of its results for the cash register's queries.
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "base/BoundedCopy.h"
#include "base/FieldCsv.h"
#include "base/ScopedLock.h"
#include "hostlink/ServerFactory.h"
#include "log/HostLogger.h"
#include "vantor/services/GiftcardManager.h"
#include "vantor/setup/VantorConstants.h"
#include "vantor/setup/VantorState.h"
#include "vantor/worker/host_thread.h"

namespace {

constexpr char TAG_UNIT[] = "[host_thread]";
constexpr char TAG_MAIN[] = "[main]";
// The manager's text of an exception; also what a link that cannot be made reports.
constexpr char MSG_GENERIC[] = "INTERNAL GENERIC ERROR";
constexpr std::size_t kCodeSize = 5;  // field 3 keeps at most 4 characters

struct Results {
    std::string message;
    std::string data;
    std::string errorCode = TRN_KO_KO_INTERNO;
    int state = TRN_KO;
};

// Runs the manager on a new VAS link. A link that cannot be made (configuration not read, gift
// cipher other than triple DES, key that does not unwrap) ends the operation like an exception
// inside the manager.
Results runManager(const char* code, const char* request) {
    Results r;
    Server::Vas* link = nullptr;
    try {
        link = Utility::getVas();
    } catch (const std::exception& e) {
        Log::Host::logError("%s %s Link VAS non disponibile: %s", TAG_UNIT, TAG_MAIN, e.what());
        r.message = MSG_GENERIC;
        return r;
    }
    Giftcard::Manager manager(&DatiOper, &DatiOper_mutex, link);
    manager.manageRequest(code, request, r.message, r.data, r.errorCode, &r.state);
    return r;
}

// Error code, texts, then the state that announces them. A failure keeps its message in
// MsgErr; a success its message in MsgEsito and its data in riga2; each cut to its field.
void storeResults(const Results& r) {
    setNumErr(r.errorCode.c_str());
    {
        ScopedLock lock(&DatiOper_mutex);
        std::memset(DatiOper.MsgEsito, 0, sizeof DatiOper.MsgEsito);
        std::memset(DatiOper.MsgErr, 0, sizeof DatiOper.MsgErr);
        std::memset(DatiOper.riga2, 0, sizeof DatiOper.riga2);
        if (r.state == TRN_KO) {
            copyText(DatiOper.MsgErr, sizeof DatiOper.MsgErr, r.message.c_str());
        } else {
            copyBounded(DatiOper.MsgEsito, sizeof DatiOper.MsgEsito, r.message.data(),
                        r.message.size());
            copyText(DatiOper.riga2, sizeof DatiOper.riga2, r.data.c_str());
        }
    }
    setSTATO(r.state);
}

}  // namespace

void HostThread::ramoGiftCardV2(const char* request) {
    setSTATO(TRAN_IN_CORSO);
    char code[kCodeSize] = {0};
    getFieldCSV(3, request, code, sizeof code);
    const Results r = runManager(code, request);
    Log::Host::logDebug("%s %s Esito operazione:%s msgFinale:%s", TAG_UNIT, TAG_MAIN,
                        r.errorCode.c_str(), r.message.c_str());
    storeResults(r);
}
