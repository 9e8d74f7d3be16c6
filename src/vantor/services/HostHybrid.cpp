// Branch of hybrid payments (code 76): a VAS link, a PIN pad driver and a
// Hybrid::PaymentManager per request, and the outcome for the cash register's queries.
#include <cstring>
#include <exception>
#include <string>

#include "base/BoundedCopy.h"
#include "base/ScopedLock.h"
#include "base/UtilityText.h"
#include "hostlink/ServerFactory.h"
#include "log/HostLogger.h"
#include "vantor/pos/PosManager.h"
#include "vantor/services/HybridPayment.h"
#include "vantor/setup/VantorConstants.h"
#include "vantor/setup/VantorState.h"
#include "vantor/worker/host_thread.h"

namespace {

constexpr char TAG_UNIT[] = "[host_thread]";
constexpr char TAG_MAIN[] = "[main]";
constexpr char GENERIC_ERROR[] = "INTERNAL GENERIC ERROR";

struct HybridResult {
    bool ok = false;
    std::string output;
    std::string driverCode;     // the card leg's error code; empty when it set none
    bool notConfirmed = false;  // the card was charged and the host never learnt it
};

// The result of a conversation that could not run: the KO record of an exception.
void notRun(HybridResult& r, const char* why) {
    Log::Host::logError("%s %s Pagamento ibrido non avviato: %s", TAG_UNIT, TAG_MAIN, why);
    r.output = Hybrid::PaymentManager::buildKoCsv("KO", GENERIC_ERROR);
}

// Runs the conversation; a driver or link that cannot be made ends it like an exception
// inside the manager. A charged card is read from the manager before anything else.
HybridResult runHybrid(const char* request) {
    HybridResult r;
    try {
        my_unique_ptr<Pos::Manager> driver(
            new Pos::Manager(Pos::TipoOperazione::PAGAMENTO, new Pos::Comunicator()));
        // The card leg's own outcome stays inside: the cash register reads 103 until the
        // hybrid outcome.
        driver->setPublishState(false);
        const Pos::Manager* card = driver.get();
        Server::IServerComunicator* link = Utility::getVas();
        Hybrid::PaymentManager manager(&DatiOper, &DatiOper_mutex, link, driver.release());
        r.ok = manager.manageRequest(request, r.output);
        r.notConfirmed = manager.cardChargedNotConfirmed();
        r.driverCode = card->errorCode();
    } catch (const std::exception& e) {
        if (!r.notConfirmed) notRun(r, e.what());
    } catch (...) {
        if (!r.notConfirmed) notRun(r, "eccezione sconosciuta");
    }
    return r;
}

}  // namespace

void HostThread::ramoPagamentoIbrido(const char* request) {
    setSTATO(TRAN_IN_CORSO);
    setNumErr(TRN_KO_TRAN_NOERR);
    const HybridResult r = runHybrid(request);
    Log::Host::logInfo("%s %s Esito operazione:%s msgFinale:%s", TAG_UNIT, TAG_MAIN,
                       Utility::boolToString(r.ok).c_str(), r.output.c_str());
    setMsgEsito(r.output);
    {
        // A charged card reads its own text, never that of a payment that failed; any other
        // outcome reads none, whatever an earlier operation left.
        ScopedLock lock(&DatiOper_mutex);
        std::memset(DatiOper.MsgErr, 0, sizeof DatiOper.MsgErr);
        if (r.notConfirmed)
            copyText(DatiOper.MsgErr, sizeof DatiOper.MsgErr, MSG_ERR_CARTA_NON_CONFERMATA);
    }
    if (r.notConfirmed) {
        setNumErr(TRN_KO_CARTA_NON_CONFERMATA);
    } else if (!r.ok) {
        setNumErr(r.driverCode.empty() ? TRN_KO_KO_INTERNO : r.driverCode.c_str());
    }
    setSTATO(r.ok ? CONFERMATO : TRN_KO);
}
