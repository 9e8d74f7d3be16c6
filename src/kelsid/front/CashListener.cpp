// kelsid's cash-register listener: its configuration, log lines, operation table and the
// answer-only codes RIA, RCH and GAB.
#include "kelsid/front/CashListener.h"

#include "base/FieldCsv.h"
#include "base/Version.h"
#include "front/CashAnswer.h"
#include "kelsid/front/RecordOwner.h"
#include "kelsid/front/ResultStore.h"
#include "kelsid/front/TerminalRoad.h"
#include "kelsid/setup/KelsidConstants.h"
#include "kelsid/setup/KelsidText.h"
#include "log/LibLogger.h"
#include "log/LogFormat.h"

// Handed to the listener as its operationCode buffer, with its size, in listenerConfig; five bytes
// hold a four-character code such as PGMP plus its terminator.
char lib_tipoOp[LIB_TIPOOP_SIZE] = {0};

// The request buffer must hold the longest request plus its terminator, so the build stops if
// either size is changed alone.
static_assert(MAX_REQUEST_BYTES + 1 == MSG_IN_SIZE, "a request fills the request buffer");
// With a window at least as large as the buffer, getFieldCSV reads every field of any request that
// fits, and RIA, RCH, GAB and the queries see field 2 and field 4 in full.
static_assert(FieldCsv::kWindowKelsid >= static_cast<int>(MSG_IN_SIZE),
              "every field of a request is read whole");

namespace {
// Prefixes that place the listener's log lines in the LIB log.
constexpr char TAG_UNIT[] = "[lib_thread]";
constexpr char TAG_MAIN[] = "[main]";
// Request field 2 carries the cash-register id that answerOnly copies into cassaID before
// answering.
constexpr int CASSA_FIELD = 2;
// The receipt that RIA leaves in the result store, which GSC then returns while the state is
// OP_KO.
constexpr char RIALLINEAMENTO_RECEIPT[] = "     RIALLINEAMENTO     \n\nTRANSAZIONE NON ESEGUITA\n";

using Front::CodeMatch;
using Front::OperationKind;
using Connection = PACC::Socket::TCP;

// Each row carries the code text, the handler's name as text (#name), its kind, a lambda that
// calls the member on the listener and the match rule; the bool of a terminal handler comes back
// as 0 or 1, and the lambda ignores its last argument, the code.
#define ROW(codeText, kind, name, match)                                                        \
    {                                                                                           \
        codeText, #name, kind,                                                                  \
            [](SckSvr& s, Connection* c, char* r, const char*) -> int { return s.name(c, r); }, \
            match                                                                               \
    }

// Codes compared whole come first (the terminal operations); then the codes compared on their
// first three characters, in the order they are tested.
const Operation kOperations[] = {
    ROW("PGM", OperationKind::Submit, lib_pagamento, CodeMatch::Whole),
    ROW("PGD", OperationKind::Submit, lib_pagamentoDTP, CodeMatch::Whole),
    ROW("PAD", OperationKind::Submit, lib_pagamentoADV, CodeMatch::Whole),
    ROW("SAD", OperationKind::Submit, lib_stornoADV, CodeMatch::Whole),
    ROW("PAR", OperationKind::Submit, lib_PagamentoADVGetResult, CodeMatch::Whole),
    ROW("BPE", OperationKind::Submit, lib_pagamentoBPE, CodeMatch::Whole),
    ROW("CEL", OperationKind::Submit, lib_pagamentoCeliachia, CodeMatch::Whole),
    ROW("BPS", OperationKind::Submit, lib_stornoBPE, CodeMatch::Whole),
    ROW("BBP", OperationKind::Submit, lib_BalanceBPE, CodeMatch::Whole),
    ROW("RST", OperationKind::Submit, lib_RePrintReceipt, CodeMatch::Whole),
    ROW("RBP", OperationKind::Submit, lib_RePrintReceiptBPE, CodeMatch::Whole),
    ROW("PGMP", OperationKind::Submit, lib_pagamentoPlus, CodeMatch::Whole),
    ROW("STN", OperationKind::Submit, lib_storno, CodeMatch::Whole),
    ROW("STNP", OperationKind::Submit, lib_stornoPlus, CodeMatch::Whole),
    ROW("CON", OperationKind::Submit, lib_conferma, CodeMatch::Prefix),
    ROW("RIA", OperationKind::Submit, lib_riallineamento, CodeMatch::Prefix),
    ROW("RCH", OperationKind::Query, lib_riallineachiave, CodeMatch::Prefix),
    ROW("RTT", OperationKind::Submit, lib_richiestatotali, CodeMatch::Prefix),
    ROW("CHI", OperationKind::Submit, lib_chiusura, CodeMatch::Prefix),
    ROW("GST", OperationKind::Query, lib_getStato, CodeMatch::Prefix),
    ROW("GNE", OperationKind::Query, lib_getNumErroreHost, CodeMatch::Prefix),
    ROW("GSC", OperationKind::Query, lib_getScontrino, CodeMatch::Prefix),
    ROW("GSD", OperationKind::Query, lib_getScontrinoDatiAgg, CodeMatch::Prefix),
    ROW("GAB", OperationKind::Query, lib_getABI, CodeMatch::Prefix),
};

#undef ROW

// Only the two time limits come from the constructor; the rest is fixed by this file's constants,
// and fieldsNeeded lets the listener ask, for each code, how many fields a request must close.
Front::ListenerConfig listenerConfig(double silenceLimitSeconds, double pauseLimitSeconds) {
    Front::ListenerConfig config{};
    config.maxRequestBytes = MAX_REQUEST_BYTES;
    config.receiveTimeOutS = RECEIVE_TIMEOUT_S;
    config.sendTimeOutS = SEND_TIMEOUT_S;
    config.silenceLimitS = silenceLimitSeconds;
    config.pauseLimitS = pauseLimitSeconds;
    // onCrowded and onCrowdedOut print the same constant, so their log lines show the limit in
    // force.
    config.heldConnections = Front::kDefaultHeldConnections;
    config.requestCapacity = MSG_IN_SIZE;
    config.operationCode = lib_tipoOp;
    config.operationCodeSize = sizeof lib_tipoOp;
    config.fieldWindow = FieldCsv::kWindowKelsid;
    config.fieldsNeeded = &requestFieldsNeeded;
    return config;
}
}  // namespace

// Rows are searched in table order, so PGM, compared whole, does not take a PGMP request.
const Operation* findOperation(const char* code) {
    return Front::findRow(kOperations, code);
}

// An unknown code gives 0, and so does a count that is not positive, rather than converting a
// negative int to a huge size_t: a count of -1 gives 0, a count of 7 gives 7.
std::size_t requestFieldsNeeded(const char* code) {
    const Operation* row = findOperation(code);
    const int needed = row != nullptr ? TerminalRoad::fieldsNeeded(row->handler) : 0;
    return needed > 0 ? static_cast<std::size_t>(needed) : 0;
}

// The configuration is built before the base class is constructed, because the base takes it as a
// constructor argument.
SckSvr::SckSvr(unsigned port, unsigned backlog, double silenceLimitSeconds,
               double pauseLimitSeconds)
    : Front::RequestListener(port, backlog,
                             listenerConfig(silenceLimitSeconds, pauseLimitSeconds)) {}

// The pool thread is stopped here, while the overrides and handlers of SckSvr still exist; once
// the base destructor runs, a running thread could no longer reach them.
SckSvr::~SckSvr() {
    stopServing();
}

// The row's lambda calls the handler; callOperation gets the row as findOperation found it, or
// null for an unknown code.
bool SckSvr::dispatch(Connection& connection, char* request, const char* code) {
    return Front::callOperation(findOperation(code), *this, connection, request, code);
}

// Also sets the global cassaID; an id longer than four characters is cut to fit CASSA_ID_SIZE.
// With id 0012 and code RIA, the answer starts "ECR;0012;RIA;".
void SckSvr::answerOnly(Connection* sock, char* request, const char* code, const char* result) {
    Kelsid::getFieldCSV(CASSA_FIELD, request, cassaID, sizeof cassaID);
    Front::AnswerBuffer<ANSWER_SIZE> answer;
    answer.format("ECR;%s;%s;%s;", cassaID, code, result);
    answer.send(sock);
}

// The record of a running operation belongs to the worker until it releases the request: a
// realignment then would show a failure beside a charged card, and an emptied receipt would
// lose the approval's.
bool SckSvr::refusedWhileRunning(Connection* sock, char* request, const char* code) {
    if (!TerminalRoad::operationRunning()) {
        // The record this request writes is its own: a late write for an earlier one is dropped.
        RecordOwner::takeOver(nullptr);
        return false;
    }
    // The caller returns at once, so a refused request changes neither the state, the error number
    // nor the receipt.
    Log::Lib::logWarn("Stato incongruente: %d", getSTATO());
    answerOnly(sock, request, code, ERR_STATO_INCONGRUENTE);
    return true;
}

// Always returns 1, refused or not, because the request has been answered either way.
int SckSvr::lib_riallineamento(Connection* sock, char* request) {
    if (refusedWhileRunning(sock, request, "RIA")) return 1;
    // Kept for the record; nothing runs, so the buffer is free.
    gPinpadHandOff.keep(request, MSG_IN_SIZE);
    // The answer goes out before the store is changed, so the cash register hears the result even
    // though the record is rewritten only afterwards.
    answerOnly(sock, request, "RIA", NO_ERROR);
    // OP_KO with this error number lets GNE return TRN_KO_KO_HOST and lets GSC return the receipt
    // below; GSD refuses in state OP_KO.
    setSTATO(OP_KO);
    setNumErr(TRN_KO_KO_HOST);
    setcScontr(RIALLINEAMENTO_RECEIPT, false);
    return 1;
}

int SckSvr::lib_riallineachiave(Connection* sock, char* request) {
    if (refusedWhileRunning(sock, request, "RCH")) return 1;
    gPinpadHandOff.keep(request, MSG_IN_SIZE);
    answerOnly(sock, request, "RCH", NO_ERROR);
    // Only the receipt is emptied here; the state and the error number stay as the last operation
    // left them.
    setcScontr("", false);
    return 1;
}

// Follows the same path as RCH, including the emptied receipt.
int SckSvr::lib_getABI(Connection* sock, char* request) {
    if (refusedWhileRunning(sock, request, "GAB")) return 1;
    gPinpadHandOff.keep(request, MSG_IN_SIZE);
    answerOnly(sock, request, "GAB", NO_ERROR);
    setcScontr("", false);
    return 1;
}

// Logged once for each connection the listener opens, with the build version.
void SckSvr::onConnectionOpened() {
    Log::Lib::logInfo(
        "--------------------------------- Started Lib_Thread %s "
        "---------------------------------",
        Log::format(" v%s ", VER_TXT).c_str());
    Log::Lib::logInfo("%s %s Attesa chiamata socket da front end di cassa", TAG_UNIT, TAG_MAIN);
}

// The listener passes in the limit that was reached, in seconds.
void SckSvr::onSilence(int seconds) {
    Log::Lib::logInfo("%s %s Nessun messaggio entro %d secondi: chiudo la connessione", TAG_UNIT,
                      TAG_MAIN, seconds);
}

// Logged when the oldest connection that has sent nothing is closed to make room.
void SckSvr::onCrowded() {
    Log::Lib::logInfo("%s %s Oltre %d connessioni in attesa: chiudo la piu' vecchia senza messaggi",
                      TAG_UNIT, TAG_MAIN, static_cast<int>(Front::kDefaultHeldConnections));
}

// Logged when the oldest incomplete request is answered with the bare 1011 to make room.
void SckSvr::onCrowdedOut() {
    Log::Lib::logWarn(
        "%s %s Oltre %d connessioni in attesa: rispondo 1011 alla richiesta "
        "incompleta in attesa da piu' tempo",
        TAG_UNIT, TAG_MAIN, static_cast<int>(Front::kDefaultHeldConnections));
}

// The whole request text is logged as it was received.
void SckSvr::onReceived(const char* request) {
    Log::Lib::logInfo("%s %s Messaggio da Cassa:%s", TAG_UNIT, TAG_MAIN, request);
}

void SckSvr::onTooShort() {
    Log::Lib::logError("DATI ERRATI");
}

void SckSvr::onRejected() {
    Log::Lib::logError("Dati errati");
}

// Logged once the code has been taken from field 3, before it is looked up.
void SckSvr::onOperationCode(const char* code) {
    Log::Lib::logInfo("%s %s tipoOp=%s", TAG_UNIT, TAG_MAIN, code);
}

void SckSvr::onUnknownCode(const char* code) {
    Log::Lib::logWarn("errore: tipoOp non gestito (%s)", code);
}

// what is the listener's description of the failure while a request was being served.
void SckSvr::onServiceError(const char* what) {
    Log::Lib::logError("%s %s Eccezione nel servizio della richiesta: %s", TAG_UNIT, TAG_MAIN,
                       what);
}
