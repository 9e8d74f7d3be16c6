// The common frame of the worker's branches that run their own host exchange: clear, copy
// the request, refuse what its receivers would misread, connect, exchange, record the outcome,
// close; no exception leaves it.
#include <cstring>
#include <exception>
#include <string>

#include "base/ScopedLock.h"
#include "log/HostLogger.h"
#include "vantor/front/RequestCheck.h"
#include "vantor/setup/VantorConstants.h"
#include "vantor/setup/VantorState.h"
#include "vantor/worker/PagoPa.h"
#include "vantor/worker/host_thread.h"

void HostThread::operazioneHost(const char* request, const char* code, const FasiOperazione& fasi) {
    try {
        std::memset(hostAnswer, 0, sizeof hostAnswer);
        {
            ScopedLock lock(&DatiOper_mutex);
            std::memset(&DatiOper, 0, sizeof DatiOper);
            (this->*fasi.copiaCampi)(request, code);
        }
        if (!richiestaRifiutata(request, code)) {
            setSTATO(CONN_HOST);
            setNumErr(TRN_KO_TRAN_NOERR);
            if ((this->*fasi.connessione)(code)) (this->*fasi.richiesta)(code);
            (this->*fasi.esito)(code);
        }
    } catch (const std::exception& e) {
        operazioneInterrotta(e.what());
    } catch (...) {
        operazioneInterrotta("eccezione sconosciuta");
    }
    try {
        chiudiConnessione(fasi.closeLine);
    } catch (...) {
        // Nothing to report to the cash register: the outcome is already recorded.
        deleteClientSocket();
    }
}

namespace {

constexpr char TAG_UNIT[] = "[host_thread]";
constexpr char TAG_CHECK[] = "[controlloRichiesta]";
constexpr std::size_t kPagoPaCodeLength = 2;

bool isPagoPaCode(const char* code) {
    for (const char* pagoPa : {PAGAMENTO_PA, CONFIRMATION_PA, VERIFICA_STATO_PA, PAGAMENTO_POSPA}) {
        if (std::strncmp(code, pagoPa, kPagoPaCodeLength) == 0) return true;
    }
    return false;
}

}  // namespace

bool HostThread::richiestaRifiutata(const char* request, const char* code) {
    const RequestCheck::Verdict verdict = RequestCheck::check(code, request);
    if (!verdict.refused()) return false;
    Log::Host::logError("%s %s Richiesta %s rifiutata senza invio: campo %d, %s", TAG_UNIT,
                        TAG_CHECK, code, verdict.field, verdict.reason);
    // PagoPA operations keep their KO record in MsgEsito, as after any of their failures.
    const std::string koRecord = isPagoPaCode(code) ? PagoPa::koRecord(MSG_ERR_RICHIESTA) : "";
    PagoPa::publish({koRecord.empty() ? nullptr : koRecord.c_str(), MSG_ERR_RICHIESTA,
                     TRN_KO_KO_INTERNO, TRN_KO},
                    &DatiOper);
    return true;
}
