// kelsid's queries GST, GNE, GSC and GSD: answers built from the result store and the ticket
// of the running operation.
#include <cstring>
#include <initializer_list>

#include "front/CashAnswer.h"
#include "kelsid/front/CashListener.h"
#include "kelsid/front/ResultStore.h"
#include "kelsid/setup/KelsidConstants.h"
#include "kelsid/setup/KelsidText.h"

namespace {

using Connection = PACC::Socket::TCP;

// Field positions in the request, counted from 1 and separated by ';'.
constexpr int CASSA_FIELD = 2;
constexpr int TICKET_FIELD = 4;

// What every query reads of its request and of the running operation. The state is read once,
// so that every test of one answer sees the same value.
struct QueryInput {
    // TICKET_SIZE holds ten characters and the terminator; a longer field 4 is cut.
    char ticket[TICKET_SIZE] = {0};   // request field 4
    char running[TICKET_SIZE] = {0};  // ticket of the running operation
    int state = 0;

    // Also overwrites the global cassaID, which every answer then echoes.
    explicit QueryInput(const char* request) {
        Kelsid::getFieldCSV(CASSA_FIELD, request, cassaID, sizeof cassaID);
        Kelsid::getFieldCSV(TICKET_FIELD, request, ticket, sizeof ticket);
        getTicket(running);
        // The state is read once, so all checks of one answer test the same value.
        state = getSTATO();
    }
    // An exact comparison: the two texts match only if they are identical, and two empty tickets
    // also match.
    bool sameTicket() const { return std::strcmp(ticket, running) == 0; }
    bool noRunningTicket() const { return running[0] == '\0'; }
    bool stateIn(std::initializer_list<int> states) const {
        for (int s : states)
            if (state == s) return true;
        return false;
    }
};

using Answer = Front::AnswerBuffer<ANSWER_SIZE>;

}  // namespace

// Example: running ticket A1, request ticket B2 gives "ECR;<id>;GST;A1;" then the ticket error and
// an empty state field; with no running ticket, any request ticket gets the state.
int SckSvr::lib_getStato(Connection* sock, char* request) {
    const QueryInput in(request);
    Answer answer;
    if (in.sameTicket() || in.noRunningTicket())
        answer.format("ECR;%s;GST;%s;%s;%d;", cassaID, in.running, NO_ERROR, in.state);
    else
        answer.format("ECR;%s;GST;%s;%s;;", cassaID, in.running, ERR_TICKET_NON_CORR);
    answer.send(sock);
    return 1;
}

// Unlike GST, this needs an exact ticket match even when no ticket is running, so a request ticket
// against an empty running one gets the ticket error.
int SckSvr::lib_getNumErroreHost(Connection* sock, char* request) {
    const QueryInput in(request);
    Answer answer;
    if (!in.sameTicket()) {
        answer.format("ECR;%s;GNE;%s;%s;%s;", cassaID, in.running, ERR_TICKET_NON_CORR, "");
    } else if (in.stateIn({TRN_KO, OP_KO})) {
        char code[NUMERR_OUT_SIZE];
        getNumErr(code, sizeof code);
        answer.format("ECR;%s;GNE;%s;%s;%s;", cassaID, in.running, NO_ERROR, code);
    } else {
        answer.format("ECR;%s;GNE;%s;%s;;", cassaID, in.running, ERR_STATO_INCONGRUENTE);
    }
    answer.send(sock);
    return 1;
}

// The state is tested before the ticket, so a wrong state wins over a wrong ticket; an empty
// running ticket accepts any request ticket.
int SckSvr::lib_getScontrino(Connection* sock, char* request) {
    const QueryInput in(request);
    Answer answer;
    if (!in.stateIn({TRN_KO, ATT_CONF, CONFERMATO, OP_OK, OP_KO})) {
        answer.format("ECR;%s;GSC;%s;%s;;", cassaID, in.running, ERR_STATO_INCONGRUENTE);
    } else if (!in.sameTicket() && !in.noRunningTicket()) {
        answer.format("ECR;%s;GSC;%s;%s;;", cassaID, in.running, ERR_TICKET_NON_CORR);
    } else {
        char receipt[SCONTRINO_SIZE];
        getcScontr(receipt, sizeof receipt);
        answer.format("ECR;%s;GSC;%s;%s;%s;", cassaID, in.running, NO_ERROR, receipt);
    }
    answer.send(sock);
    return 1;
}

// OP_KO is not accepted here; in state OP_OK a ticket mismatch is ignored, and both texts are
// returned.
int SckSvr::lib_getScontrinoDatiAgg(Connection* sock, char* request) {
    const QueryInput in(request);
    Answer answer;
    if (!in.stateIn({TRN_KO, ATT_CONF, CONFERMATO, OP_OK})) {
        answer.format("ECR;%s;GSD;%s;%s;;;", cassaID, in.running, ERR_STATO_INCONGRUENTE);
    } else if (!in.sameTicket() && in.state != OP_OK) {
        answer.format("ECR;%s;GSD;%s;%s;;;", cassaID, in.running, ERR_TICKET_NON_CORR);
    } else {
        char receipt[SCONTRINO_SIZE];
        char datiAgg[DATIAGG_SIZE];
        getcScontr(receipt, sizeof receipt);
        getcDatiAgg(datiAgg, sizeof datiAgg);
        answer.format("ECR;%s;GSD;%s;%s;%s;%s;", cassaID, in.running, NO_ERROR, receipt, datiAgg);
    }
    answer.send(sock);
    return 1;
}
