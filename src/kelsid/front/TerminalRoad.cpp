// The road of kelsid's terminal-operation requests: nothing is taken from a request before its
// state and ticket are accepted, the answer goes out before the hand-off, and the hand-off
// data is written only while no exchange runs.
#include "kelsid/front/TerminalRoad.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/BoundedCopy.h"
#include "front/CashAnswer.h"
#include "kelsid/front/CashListener.h"
#include "kelsid/front/PinpadHandOff.h"
#include "kelsid/front/RecordOwner.h"
#include "kelsid/front/ResultStore.h"
#include "kelsid/front/TerminalHandOff.h"
#include "kelsid/setup/KelsidConstants.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidText.h"
#include "kelsid/setup/TermidImporto.h"
#include "log/LibLogger.h"

namespace TerminalRoad {

namespace {

using Connection = PACC::Socket::TCP;

constexpr char TAG_UNIT[] = "[lib_thread]";
constexpr std::size_t FIELD_LOG_SIZE = 16;   // the longest field read for the log only
constexpr std::size_t TAG_SIZE = 48;         // "[<handler>]"
constexpr std::size_t LENGTH_TEXT_SIZE = 8;  // a frame length as decimal text
constexpr int SETTING_ON = 1;                // ABIL_SCON_DETT, ABIL_CHIUS_SCON
constexpr int DECIMAL = 10;

// The handler's tag, "[lib_pagamento]".
struct Tag {
    char text[TAG_SIZE] = {0};
    explicit Tag(const Plan& plan) { std::snprintf(text, sizeof text, "[%s]", plan.handler); }
};

// An exchange still runs while the worker holds the previous request.
bool runs(int state) {
    return state == TRAN_IN_CORSO || gPinpadHandOff.isPending();
}

// A terminal request waits for the running operation's outcome (103) and for a request already
// handed over and not yet taken; one that comes while the worker finishes the operation whose
// outcome is recorded runs next.
bool mustWait(int state) {
    return state == TRAN_IN_CORSO || !gPinpadHandOff.canQueue();
}

bool stateAllows(StateRule rule, int state) {
    switch (rule) {
        case StateRule::Confirmation:
            return state == ATT_CONF;
        case StateRule::Reversal:
        case StateRule::Standard:
            break;
    }
    if (state == STATO_INIZIALE) return rule == StateRule::Standard;
    return state == TRN_KO || state == ATT_CONF || state == CONFERMATO || state == OP_OK ||
           state == OP_KO;
}

void logStateRefusal(const Plan& plan, int state) {
    switch (plan.refusalLine) {
        case RefusalLine::WithColon:
            Log::Lib::logWarn("Stato incongruente: %d", state);
            break;
        case RefusalLine::WithoutColon:
            Log::Lib::logWarn("Stato incongruente %d", state);
            break;
        case RefusalLine::Confirmation:
            Log::Lib::logWarn("Stato Incongruente perchè diverso da Attesa Conferma");
            break;
    }
}

// The answer in the plan's layout with the stored cassaID and running ticket.
void answer(const Plan& plan, Connection* conn, const char* result) {
    char ticket[TICKET_SIZE];
    getTicket(ticket);
    Front::AnswerBuffer<ANSWER_SIZE> text;
    if (plan.form == AnswerForm::Ticketed)
        text.format("ECR;%s;%s;%s;%s;", cassaID, plan.code, ticket, result);
    else
        text.format("ECR;%s;%s;%s;", cassaID, plan.code, result);
    text.send(conn);
}

bool refuseByState(const Plan& plan, Connection* conn, int state) {
    logStateRefusal(plan, state);
    answer(plan, conn, ERR_STATO_INCONGRUENTE);
    return false;
}

// False, after the refusal's answer, when a field bound for a frame or a body breaks its rule.
bool fieldsKeepTheirRules(const Plan& plan, Connection* conn, const char* request, const Tag& tag) {
    const std::size_t count =
        plan.fieldRuleCount < MAX_FIELD_RULES ? plan.fieldRuleCount : MAX_FIELD_RULES;
    const int broken = RequestFieldRules::firstBroken(plan.fieldRules, count, request);
    if (broken == 0) return true;
    Log::Lib::logWarn("%s %s Campo %d non valido: richiesta rifiutata", TAG_UNIT, tag.text, broken);
    answer(plan, conn, ERR_MSG_ERRATO);
    return false;
}

bool sameTicket(const char* request) {
    char asked[TICKET_SIZE];
    char running[TICKET_SIZE];
    Kelsid::getFieldCSV(TICKET_FIELD, request, asked, sizeof asked);
    getTicket(running);
    return std::strcmp(asked, running) == 0;
}

void applyCassaRule(const Plan& plan, const char* request) {
    switch (plan.cassa) {
        case CassaRule::FromRequest:
            Kelsid::getFieldCSV(CASSA_FIELD, request, cassaID, sizeof cassaID);
            break;
        case CassaRule::Cleared:
            std::memset(cassaID, 0, sizeof cassaID);
            break;
        case CassaRule::Kept:
            break;
    }
}

void takeTicket(const Plan& plan, const char* request) {
    char ticket[TICKET_SIZE] = {0};
    switch (plan.ticket) {
        case TicketRule::FromRequest:
            Kelsid::getFieldCSV(TICKET_FIELD, request, ticket, sizeof ticket);
            setTicket(ticket);
            break;
        case TicketRule::Cleared:
            setTicket("");
            break;
        case TicketRule::Kept:
        case TicketRule::Compared:
            break;
    }
}

void takeFields(const Plan& plan, const char* request, const Tag& tag) {
    for (std::size_t i = 0; i < plan.takeCount && i < MAX_TAKES; ++i) {
        const FieldTake& f = plan.takes[i];
        if (f.target != nullptr) {
            Kelsid::getFieldCSV(f.pos, request, f.target, static_cast<int>(f.size));
            continue;
        }
        char value[FIELD_LOG_SIZE] = {0};
        const std::size_t size = f.size < sizeof value ? f.size : sizeof value;
        Kelsid::getFieldCSV(f.pos, request, value, static_cast<int>(size));
        Log::Lib::logInfo("%s %s %s=%s", TAG_UNIT, tag.text, f.label, value);
    }
}

// The request's data become the running operation's: its number, ticket and fields; the
// receipt and the additional data of the previous operation are emptied where the plan says so
// (every operation that writes a record of its own, whether or not its family sets them).
void takeRequest(const Plan& plan, const char* request, const Tag& tag) {
    tipoOper = plan.op;
    takeTicket(plan, request);
    // A confirmation goes on with its payment's record; any other request starts a record.
    if (plan.clearsReceipt) {
        char ticket[TICKET_SIZE];
        getTicket(ticket);
        RecordOwner::takeOver(ticket);
    }
    takeFields(plan, request, tag);
    if (plan.resetsQuadrature) sommaQuadrature = 0;
    if (plan.clearsReceipt) {
        setcScontr("", false);
        setcDatiAgg("", false);
    }
    tentativo = 0;
}

Family currentFamily() {
    return familyOf(KelsidIni::terminalType());
}

FamilyStep resolvedStep(const Plan& plan, Family family, const Tag& tag) {
    FamilyStep s = plan.steps[static_cast<std::size_t>(family)];
    if (s.step != Step::ClosingFrame) return s;
    if (Abil_Chius_Scon != SETTING_ON) {
        s.step = Step::Confirmed;
        return s;
    }
    Log::Lib::logInfo("%s %s Funzione Chiusura Scontrino Abilitata", TAG_UNIT, tag.text);
    s.step = Step::Frame;
    return s;
}

// The terminal id of the first frame: "99999999" or that of _termid.txt, cut to 8 characters.
void readTerminalId(const FamilyStep& s) {
    if (s.fixedTermid)
        copyText(terminalID, sizeof terminalID, DEFAULT_TERMID);
    else
        LeggiTermidImporto(true, terminalID, sizeof terminalID);
}

int seconds(const FamilyStep& s) {
    return s.timeout == nullptr ? 0 : *s.timeout;
}

int awaitedBytes(const FamilyStep& s) {
    if (s.detailedAwaitBytes > 0 && Abil_Scon_Dett == SETTING_ON) return s.detailedAwaitBytes;
    return s.awaitBytes;
}

long frameAmount(const Plan& plan) {
    return plan.amount == AmountRule::None ? 0 : amountValue(importo);
}

// The family's first frame into the output buffer; false when none was built.
bool queueFrame(const Plan& plan, Family family) {
    unsigned char frame[RS232_OUT_SIZE];
    char lengthText[LENGTH_TEXT_SIZE] = "0";
    std::size_t len = 0;
    if (family == Family::Gemalto) {
        SckSvr::creaMsgOperazioniGEMALTO(plan.op, terminalID, plan.gemaltoNumber, frameAmount(plan),
                                         frame, sizeof frame, lengthText, sizeof lengthText);
        len = std::strtoul(lengthText, nullptr, DECIMAL);
    } else {
        const int result =
            SckSvr::creaMsgOperazioniINGENICO(plan.op, terminalID, 0, frameAmount(plan), frame,
                                              sizeof frame, lengthText, sizeof lengthText);
        // The balance frame gives its length as the result.
        len = plan.op == TerminalOp::BALANCE_BPE ? static_cast<std::size_t>(result < 0 ? 0 : result)
                                                 : std::strtoul(lengthText, nullptr, DECIMAL);
    }
    return len > 0 && setOutFrame(frame, len);
}

// The terminal side of the hand-off; false when a frame was due and none was built.
bool prepareTerminal(const Plan& plan, const FamilyStep& s, Family family) {
    switch (s.step) {
        case Step::Frame:
            if (!queueFrame(plan, family)) return false;
            numBytesAttesi = awaitedBytes(s);
            timeoutBytesAttesi = seconds(s);
            break;
        case Step::AwaitFirst:
            clearOutFrame();
            len_RS232_InBuff = s.awaitBytes;
            timeout_RS232 = seconds(s);
            break;
        case Step::CastlesPayment:
            gAmountCastles = amountValue(importo);
            clearOutFrame();
            timeoutBytesAttesi = seconds(s);
            break;
        case Step::Castles:
            clearOutFrame();
            timeoutBytesAttesi = seconds(s);
            break;
        case Step::NoFrame:
        case Step::ClosingFrame:
        case Step::NotAllowed:
        case Step::Confirmed:
            clearOutFrame();
            break;
    }
    if (plan.copiesTransactionData && family == Family::Ingenico)
        setTransIndentSsa(TRANSACTION_DATI_AGG);
    return true;
}

// Ends the accepted operation without the worker: the request is kept for the record only.
void endAtOnce(const Plan& plan, const char* request, const char* error) {
    gPinpadHandOff.keep(request, MSG_IN_SIZE);
    setSTATO(plan.notAllowedState);
    setNumErr(error);
}

void handOver(const Plan& plan, const char* request, const Tag& tag) {
    const Family family = currentFamily();
    const FamilyStep s = resolvedStep(plan, family, tag);
    if (s.step == Step::Confirmed) {
        setSTATO(CONFERMATO);
        setNumErr(TRN_KO_TRAN_NOERR);
        return;
    }
    readTerminalId(s);
    if (plan.amount == AmountRule::LastPayment) LeggiTermidImporto(false, importo, sizeof importo);
    if (s.step == Step::NotAllowed) {
        Log::Lib::logWarn("%s %s Cerco di cambiare stato in TRN_KO. Stato attuale: %d", TAG_UNIT,
                          tag.text, getSTATO());
        endAtOnce(plan, request, ERR_PARAM_INI);
        return;
    }
    if (!prepareTerminal(plan, s, family)) {
        Log::Lib::logError("%s %s Messaggio per il terminale non costruito", TAG_UNIT, tag.text);
        endAtOnce(plan, request, TRN_KO_KO_HOST);
        return;
    }
    setCloseComm(false);
    setSTATO(TRAN_IN_CORSO);
    setNumErr(TRN_KO_TRAN_NOERR);
    // Nothing waits to be taken (tested before the request was accepted) and only this thread
    // queues: the worker takes it now, or next when it still finishes the previous operation.
    if (!gPinpadHandOff.queue(request, MSG_IN_SIZE))
        Log::Lib::logError("%s %s Richiesta non consegnata al thread pinpad", TAG_UNIT, tag.text);
}

}  // namespace

Family familyOf(int terminalType) {
    if (TerminalType::isIngenicoFamily(terminalType)) return Family::Ingenico;
    if (terminalType == TerminalType::GEMALTO) return Family::Gemalto;
    if (terminalType == TerminalType::CASTLES_PROT) return Family::Castles;
    return Family::Other;
}

bool operationRunning() {
    return runs(getSTATO());
}

bool run(const Plan& plan, Connection* conn, const char* request) {
    if (request == nullptr) request = "";
    const Tag tag(plan);
    const int state = getSTATO();
    if (mustWait(state)) return refuseByState(plan, conn, state);
    applyCassaRule(plan, request);
    if (!stateAllows(plan.states, state)) return refuseByState(plan, conn, state);
    if (plan.ticket == TicketRule::Compared && !sameTicket(request)) {
        Log::Lib::logWarn("%s %s Ticket non corrispondente", TAG_UNIT, tag.text);
        answer(plan, conn, ERR_TICKET_NON_CORR);
        return false;
    }
    if (!fieldsKeepTheirRules(plan, conn, request, tag)) return false;
    takeRequest(plan, request, tag);
    answer(plan, conn, NO_ERROR);
    handOver(plan, request, tag);
    return true;
}

}  // namespace TerminalRoad
