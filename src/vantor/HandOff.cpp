// Hand-off of an accepted request from the listener to the worker thread.
#include "vantor/HandOff.h"

#include <cstring>

#include "vantor/VantorConstants.h"
#include "vantor/VantorState.h"
#include "vantor/fz_libthread.h"
#include "vantor/host_thread.h"

namespace {
// Both guarded by HostTh_condition_mutex.
bool gPending = false;  // handed over, not yet released by the worker
bool gTaken = false;    // the worker has copied the pending request

void copyBounded(char* dst, std::size_t capacity, const char* src, std::size_t len) {
    if (capacity == 0) return;
    if (len > capacity - 1) len = capacity - 1;
    std::memcpy(dst, src, len);
    dst[len] = '\0';
}
}  // namespace

bool isRequestPending() {
    pthread_mutex_lock(&HostTh_condition_mutex);
    const bool pending = gPending;
    pthread_mutex_unlock(&HostTh_condition_mutex);
    return pending;
}

int getStatoCassa() {
    return isRequestPending() ? CONN_HOST : getSTATO();
}

bool handOffRequest(const char* request, std::size_t len) {
    if (request == nullptr) return false;
    const std::size_t textLen = strnlen(request, len);
    // Only the listener thread hands requests over, so nothing can become pending between
    // this test and the mark below; the worker reads sMSG_IN only while a request is pending.
    if (isRequestPending()) return false;

    pthread_mutex_lock(&msg_in_mutex);
    std::memset(sMSG_IN, 0, sizeof sMSG_IN);
    copyBounded(sMSG_IN, sizeof sMSG_IN, request, textLen);
    pthread_mutex_unlock(&msg_in_mutex);

    pthread_mutex_lock(&HostTh_condition_mutex);
    gPending = true;
    gTaken = false;
    pthread_cond_signal(&HostTh_condition_cond);
    pthread_mutex_unlock(&HostTh_condition_mutex);
    return true;
}

std::size_t takeRequest(char* out, std::size_t capacity) {
    pthread_mutex_lock(&HostTh_condition_mutex);
    while (!gPending || gTaken) pthread_cond_wait(&HostTh_condition_cond, &HostTh_condition_mutex);
    gTaken = true;
    pthread_mutex_unlock(&HostTh_condition_mutex);

    pthread_mutex_lock(&msg_in_mutex);
    const std::size_t len = strnlen(sMSG_IN, sizeof sMSG_IN);
    copyBounded(out, capacity, sMSG_IN, len);
    pthread_mutex_unlock(&msg_in_mutex);
    return capacity == 0 ? 0 : (len < capacity ? len : capacity - 1);
}

void releaseRequest() {
    pthread_mutex_lock(&HostTh_condition_mutex);
    gPending = false;
    gTaken = false;
    pthread_mutex_unlock(&HostTh_condition_mutex);
}
