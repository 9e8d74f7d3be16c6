// Query handlers of the listener: answers built from the shared transaction state.
#include "fz_libquery.h"

// Handlers still to be built: each answers the bare "1011".
#define PENDING_QUERY(name)                            \
    int SckSvr::name(PACC::Socket::TCP* sock, char*) { \
        return answerPending(sock);                    \
    }

PENDING_QUERY(lib_GetMsgEsito)
PENDING_QUERY(lib_GetIdOper)
PENDING_QUERY(lib_GetDatiOper)
PENDING_QUERY(lib_GetStato)
PENDING_QUERY(lib_GetNumErrHost)
PENDING_QUERY(lib_GetMsgErrHost)
PENDING_QUERY(lib_GetDatiOperBP)
PENDING_QUERY(lib_GetDatiBolleta)
PENDING_QUERY(lib_BolletteGetMsgErr)
PENDING_QUERY(lib_BolletteGetScontrino)

#undef PENDING_QUERY
