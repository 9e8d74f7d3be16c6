// kelsid's hand-off data: the request buffer, the worker's wake-up, ticket and cash-register id.
#include "kelsid/front/PinpadHandOff.h"

#include "front/GuardedState.h"

char sMSG_IN[MSG_IN_SIZE] = {0};
pthread_mutex_t msg_in_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t PinpadTh_condition_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t PinpadTh_condition_cond = PTHREAD_COND_INITIALIZER;

// Wraps the request buffer with its mutex and the worker's condition and mutex; the objects it
// points to are defined above it in this unit.
Front::HandOff gPinpadHandOff(sMSG_IN, sizeof sMSG_IN, &msg_in_mutex, &PinpadTh_condition_cond,
                              &PinpadTh_condition_mutex);

char cassaID[CASSA_ID_SIZE] = {0};

namespace {
char TICKET[TICKET_SIZE] = {0};
pthread_mutex_t ticket_mutex = PTHREAD_MUTEX_INITIALIZER;
Front::GuardedText gTicket(TICKET, sizeof TICKET, &ticket_mutex);
}  // namespace

void setTicket(const char* ticket) {
    gTicket.set(ticket);
}

// Copies up to TICKET_SIZE bytes, so out must hold at least eleven.
void getTicket(char* out) {
    gTicket.get(out, TICKET_SIZE);
}
