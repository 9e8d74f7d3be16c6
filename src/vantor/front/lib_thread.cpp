// vantor's cash-register listener: its configuration, log lines and operation table.
#include "vantor/front/lib_thread.h"

#include "base/FieldCsv.h"
#include "log/LibLogger.h"
#include "vantor/front/RequestFields.h"
#include "vantor/front/StateText.h"
#include "vantor/setup/VantorConstants.h"

// Zero-filled at start. Its address and size go into the listener's configuration as
// operationCode, which is where field 3 of each request lands.
char lib_tipoOp[LIB_TIPOOP_SIZE] = {0};

namespace {
// TAG_UNIT and TAG_MAIN prefix every log line below in this order, as in "[lib_thread] [main] Dati
// errati".
constexpr char TAG_UNIT[] = "[lib_thread]";
constexpr char TAG_MAIN[] = "[main]";

using Front::OperationKind;
using PACC::Socket::TCP;

// Builds one table row from the code constant, the handler's name as text (#name gives
// "lib_RichiestaPIN"), the kind, and a lambda that calls that handler on the listener. Every row's
// lambda takes the same four parameters, so all rows share one call shape. SUBMIT and QUERY ignore
// the code parameter.
#define SUBMIT(codeText, name)                                                   \
    {                                                                            \
        codeText, #name, OperationKind::Submit,                                  \
            [](SckSvr& s, TCP* c, char* r, const char*) { return s.name(c, r); } \
    }
// Same row shape as SUBMIT, differing only in OperationKind::Query.
#define QUERY(codeText, name)                                                    \
    {                                                                            \
        codeText, #name, OperationKind::Query,                                   \
            [](SckSvr& s, TCP* c, char* r, const char*) { return s.name(c, r); } \
    }
// Handlers that take the operation code before the connection, or after the request.
#define CODE_FIRST(codeText, name)                                                          \
    {                                                                                       \
        codeText, #name, OperationKind::Submit,                                             \
            [](SckSvr& s, TCP* c, char* r, const char* code) { return s.name(code, c, r); } \
    }
// CHIUSURA_BPE and TOTALI_BPE both reach lib_ChiusuraBPE through this macro. The code passed third
// is the only thing that tells the handler which of the two it serves.
#define CODE_THIRD(codeText, name)                                                          \
    {                                                                                       \
        codeText, #name, OperationKind::Submit,                                             \
            [](SckSvr& s, TCP* c, char* r, const char* code) { return s.name(c, r, code); } \
    }

// Some handlers appear under more than one code. The six GCV2 codes all go to
// lib_RichiestaGenerica, which gets the code first. BILL_CON and CONF_BOLL_UTENZA share
// lib_ConfirmBillPayment. PAGAMENTO_POSPA and PAYMENT_HYBRID share lib_PagamentoPOSPA. Adding an
// operation means adding a row here plus a declared handler of the matching signature.
const Operation kOperations[] = {
    SUBMIT(RICH_PIN, lib_RichiestaPIN),
    SUBMIT(ENQUIRY_PIN, lib_EnquiryPIN),
    SUBMIT(CONFERMA, lib_Conferma),
    SUBMIT(ANNULLO, lib_Annullo),
    QUERY(GET_MSGESITO, lib_GetMsgEsito),
    QUERY(GET_IDOPER, lib_GetIdOper),
    QUERY(GET_DATIOPER, lib_GetDatiOper),
    QUERY(GET_STATO, lib_GetStato),
    QUERY(GET_NUMERR, lib_GetNumErrHost),
    QUERY(GET_MSGERR, lib_GetMsgErrHost),
    QUERY(GET_DATIOPER_BP, lib_GetDatiOperBP),
    SUBMIT(ACT_GC, lib_GiftCardActivation),
    SUBMIT(LOAD_GC, lib_GiftCardLoading),
    SUBMIT(PAY_GC, lib_GiftCardPayment),
    SUBMIT(BAL_GC, lib_GiftCardBalance),
    SUBMIT(CANC_GC, lib_GiftCardCancellation),
    SUBMIT(CHK_AVAIL, lib_CheckAvailability),
    SUBMIT(COMM_TRN, lib_CommitTransactionBP),
    SUBMIT(REV_TRN, lib_ReverseTransactionBP),
    SUBMIT(RIAL_BP, lib_RiallineamentoBP),
    SUBMIT(BILL_REQ, lib_RequestBillPayment),
    SUBMIT(BILL_CON, lib_ConfirmBillPayment),
    SUBMIT(BILL_RIS, lib_RePrintBillPayment),
    SUBMIT(VER_POSTE, lib_VerifyPosteBolletino),
    SUBMIT(CON_POSTE, lib_ConfirmPosteBolletino),
    SUBMIT(OPEN_TICK, lib_OpenTicketBC),
    SUBMIT(CLOSE_TICK, lib_CloseTicketBC),
    SUBMIT(RIAL_BC, lib_RialineamentoBC),
    SUBMIT(VALID_BC, lib_ValidationBC),
    SUBMIT(VOID_BC, lib_VoidBC),
    SUBMIT(DEMATERIAL_BP, lib_DematerializzazioneBP),
    SUBMIT(DEREVERSAL_BP, lib_ReversalDematerializzazioneBP),
    SUBMIT(DE_RIA_DBP, lib_RIA_DematerializzazioneBP),
    SUBMIT(DECOMMIT_BP, lib_CommitDematerializzazioneBP),
    SUBMIT(PAGAMENTO_PA, lib_PagamentoPA),
    SUBMIT(CONFIRMATION_PA, lib_ConfirmPagamentoPA),
    SUBMIT(VERIFICA_STATO_PA, lib_VerificaStatoPA),
    SUBMIT(PAGAMENTO_POSPA, lib_PagamentoPOSPA),
    SUBMIT(ATTIVAZIONE_EXTGC, lib_AttivazioneExtGC),
    SUBMIT(DISATTIVAZIONE_EXTGC, lib_DisattivazioneExtGC),
    SUBMIT(VER_BOLL_UTENZA, lib_VerifyBillPayment),
    SUBMIT(CONF_BOLL_UTENZA, lib_ConfirmBillPayment),
    SUBMIT(ANN_BOLL_UTENZA, lib_AnnulloBillPayment),
    QUERY(GET_BOLL_TRANSID, lib_GetDatiBolleta),
    QUERY(GET_BOLL_MSGERR, lib_BolletteGetMsgErr),
    QUERY(GET_BOLL_SCON, lib_BolletteGetScontrino),
    SUBMIT(VER_PAG_BOLL, lib_VerificaPagamentoBollettino),
    SUBMIT(PAYMENT_HYBRID, lib_PagamentoPOSPA),
    CODE_FIRST(ACT_GCV2, lib_RichiestaGenerica),
    CODE_FIRST(LOAD_GCV2, lib_RichiestaGenerica),
    CODE_FIRST(PAY_GCV2, lib_RichiestaGenerica),
    CODE_FIRST(BAL_GCV2, lib_RichiestaGenerica),
    CODE_FIRST(CANC_GCV2, lib_RichiestaGenerica),
    CODE_FIRST(BLOCK_GCV2, lib_RichiestaGenerica),
    SUBMIT(RICH_PIN_ADV, lib_RichiestaPinAdv),
    CODE_THIRD(CHIUSURA_BPE, lib_ChiusuraBPE),
    CODE_THIRD(TOTALI_BPE, lib_ChiusuraBPE),
    CODE_THIRD(STORNO_CELIACHIA, lib_StornoCeliachia),
};

#undef SUBMIT
#undef QUERY
#undef CODE_FIRST
#undef CODE_THIRD

// Only the two time limits come from the caller. Every size, timeout and the held-connection cap
// come from the constants in lib_thread.h, so changing them there changes every SckSvr.
Front::ListenerConfig listenerConfig(double silenceLimitSeconds, double pauseLimitSeconds) {
    Front::ListenerConfig config{};
    config.maxRequestBytes = MAX_REQUEST_BYTES;
    config.receiveTimeOutS = RECEIVE_TIMEOUT_S;
    config.sendTimeOutS = SEND_TIMEOUT_S;
    config.silenceLimitS = silenceLimitSeconds;
    config.pauseLimitS = pauseLimitSeconds;
    config.heldConnections = MAX_HELD_CONNECTIONS;
    config.requestCapacity = REQUEST_BUFFER_SIZE;
    config.operationCode = lib_tipoOp;
    // sizeof gives LIB_TIPOOP_SIZE, 5 bytes: room for the 4-character code and its NUL.
    config.operationCodeSize = sizeof lib_tipoOp;
    config.fieldWindow = FieldCsv::kWindow;
    // The listener calls RequestFields::needed through this pointer. It is not called here.
    config.fieldsNeeded = &RequestFields::needed;
    return config;
}
}  // namespace

// Front::findRow scans kOperations. dispatch passes whatever comes back, null included, straight
// to Front::callOperation.
const Operation* findOperation(const char* code) {
    return Front::findRow(kOperations, code);
}

// The configuration is built in the initializer list, so the limits reach Front::RequestListener's
// constructor, which binds and listens.
SckSvr::SckSvr(unsigned port, unsigned backlog, double silenceLimitSeconds,
               double pauseLimitSeconds)
    : Front::RequestListener(port, backlog,
                             listenerConfig(silenceLimitSeconds, pauseLimitSeconds)) {}

// stopServing runs here, while SckSvr's overrides still exist. Left to the base destructor, the
// pool thread could call dispatch or an on-hook after the derived part is gone.
SckSvr::~SckSvr() {
    stopServing();
}

// The code is looked up again on each request. The row's lambda then receives this listener, the
// connection, the request and the code.
bool SckSvr::dispatch(PACC::Socket::TCP& connection, char* request, const char* code) {
    return Front::callOperation(findOperation(code), *this, connection, request, code);
}

// Two lines per opened connection: the start and the wait for a socket call.
void SckSvr::onConnectionOpened() {
    Log::Lib::logInfo("%s %s Started lib_thread", TAG_UNIT, TAG_MAIN);
    Log::Lib::logInfo("%s %s Attesa chiamata socket", TAG_UNIT, TAG_MAIN);
}

// seconds is supplied by the base listener. It is the silence limit after which the connection is
// closed unanswered.
void SckSvr::onSilence(int seconds) {
    Log::Lib::logInfo("%s %s Nessun messaggio entro %d secondi: chiudo la connessione", TAG_UNIT,
                      TAG_MAIN, seconds);
}

// The case where the oldest connection that sent nothing is dropped. The size_t cap is cast to int
// to match %d.
void SckSvr::onCrowded() {
    Log::Lib::logInfo("%s %s Oltre %d connessioni in attesa: chiudo la piu' vecchia senza messaggi",
                      TAG_UNIT, TAG_MAIN, static_cast<int>(MAX_HELD_CONNECTIONS));
}

// The other crowding case: an incomplete request is answered with "1011" instead of being dropped
// silently. It is logged at warning level.
void SckSvr::onCrowdedOut() {
    Log::Lib::logWarn(
        "%s %s Oltre %d connessioni in attesa: rispondo 1011 alla richiesta "
        "incompleta in attesa da piu' tempo",
        TAG_UNIT, TAG_MAIN, static_cast<int>(MAX_HELD_CONNECTIONS));
}

// Banner logged before a request is read.
void SckSvr::onReceiving() {
    Log::Lib::logInfo(
        "\n-----------------------\n---Ricevuto messaggio---\n-----------------------");
}

// Logs the whole request as received from the register.
void SckSvr::onReceived(const char* request) {
    Log::Lib::logInfo("%s %s LEN DATA > 0", TAG_UNIT, TAG_MAIN);
    Log::Lib::logInfo("%s %s Messaggio da Cassa:%s", TAG_UNIT, TAG_MAIN, request);
}

// Differs from onRejected only in the letter case of the text, so the two paths can be told apart
// in the log.
void SckSvr::onTooShort() {
    Log::Lib::logInfo("%s %s DATI ERRATI", TAG_UNIT, TAG_MAIN);
}

void SckSvr::onRejected() {
    Log::Lib::logInfo("%s %s Dati errati", TAG_UNIT, TAG_MAIN);
}

// MapOpTypeText gives a readable name, and the raw code follows it in parentheses.
void SckSvr::onOperationCode(const char* code) {
    Log::Lib::logInfo("%s %s Tipo operazione: %s (%s)", TAG_UNIT, TAG_MAIN, MapOpTypeText(code),
                      code);
}

// Logged when the code has no row in kOperations.
void SckSvr::onUnknownCode(const char* code) {
    Log::Lib::logInfo("%s %s Errore Richiesta: tipoOp=%s", TAG_UNIT, TAG_MAIN, code);
}

// what carries the failure text from serving the request and is logged at error level.
void SckSvr::onServiceError(const char* what) {
    Log::Lib::logError("%s %s Eccezione nel servizio della richiesta: %s", TAG_UNIT, TAG_MAIN,
                       what);
}

// Last line logged for a connection.
void SckSvr::onConnectionClosing() {
    Log::Lib::logInfo("%s %s ---libero lib_thread---", TAG_UNIT, TAG_MAIN);
}
