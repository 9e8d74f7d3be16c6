// The common frame of the worker's branches that run their own host exchange: clear, copy
// the request, connect, exchange, record the outcome, close; no exception leaves it.
#include <cstring>
#include <exception>

#include "log/HostLogger.h"
#include "base/ScopedLock.h"
#include "vantor/VantorConstants.h"
#include "vantor/VantorState.h"
#include "vantor/host_thread.h"

void HostThread::operazioneHost(const char* request, const char* code, const FasiOperazione& fasi) {
    try {
        std::memset(hostAnswer, 0, sizeof hostAnswer);
        {
            ScopedLock lock(&DatiOper_mutex);
            std::memset(&DatiOper, 0, sizeof DatiOper);
            (this->*fasi.copiaCampi)(request, code);
        }
        setSTATO(CONN_HOST);
        setNumErr(TRN_KO_TRAN_NOERR);
        if ((this->*fasi.connessione)(code)) (this->*fasi.richiesta)(code);
        (this->*fasi.esito)(code);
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
