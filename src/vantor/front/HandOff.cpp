// vantor's hand-off of an accepted request from the listener to the worker thread.
#include "vantor/front/HandOff.h"

#include "vantor/front/fz_libthread.h"
#include "vantor/setup/VantorConstants.h"
#include "vantor/setup/VantorState.h"

// Built at static initialisation over the worker's input buffer, its mutex and the worker's
// wake-up pair.
Front::HandOff gWorkerHandOff(sMSG_IN, sizeof sMSG_IN, &msg_in_mutex, &HostTh_condition_cond,
                              &HostTh_condition_mutex);

bool isRequestPending() {
    return gWorkerHandOff.isPending();
}

int getStatoCassa() {
    // A pending request outranks STATO: it reads as CONN_HOST even before the worker has set any
    // state.
    return isRequestPending() ? CONN_HOST : getSTATO();
}

bool handOffRequest(const char* request, std::size_t len) {
    return gWorkerHandOff.offer(request, len);
}

std::size_t takeRequest(char* out, std::size_t capacity) {
    return gWorkerHandOff.takeUnguarded(out, capacity);
}

void releaseRequest() {
    gWorkerHandOff.release();
}
