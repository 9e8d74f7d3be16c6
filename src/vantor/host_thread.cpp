// vantor's worker thread: wait loop, heap-counter log lines and the dispatch on field 3.
#include "host_thread.h"

#include <cxxabi.h>

#include <cstring>
#include <exception>

#include "FieldCsv.h"
#include "HandOff.h"
#include "HeapCounter.h"
#include "HostLogger.h"
#include "StateText.h"
#include "VantorConstants.h"
#include "VantorState.h"

pthread_mutex_t HostTh_condition_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t HostTh_condition_cond = PTHREAD_COND_INITIALIZER;

namespace {
constexpr char TAG_UNIT[] = "[host_thread]";
constexpr char TAG_MAIN[] = "[main]";
constexpr int OP_CODE_SIZE = 5;  // field 3 keeps at most 4 characters

// The worker's operations. Every code is distinct in its first two characters (three for
// the letter codes), so the order decides nothing.
const HostThread::Ramo kRami[] = {
    {RICH_PIN, nullptr},         {CONFERMA, nullptr},          {ENQUIRY_PIN, nullptr},
    {ANNULLO, nullptr},          {ATTIVAZIONE_EXTGC, nullptr}, {DISATTIVAZIONE_EXTGC, nullptr},
    {ACT_GC, nullptr},           {LOAD_GC, nullptr},           {PAY_GC, nullptr},
    {BAL_GC, nullptr},           {CANC_GC, nullptr},           {VALID_BC, nullptr},
    {DEMATERIAL_BP, nullptr},    {DEREVERSAL_BP, nullptr},     {DECOMMIT_BP, nullptr},
    {DE_RIA_DBP, nullptr},       {VOID_BC, nullptr},           {OPEN_TICK, nullptr},
    {CLOSE_TICK, nullptr},       {RIAL_BC, nullptr},           {CHIUSURA_BPE, nullptr},
    {TOTALI_BPE, nullptr},       {STORNO_CELIACHIA, nullptr},  {CHK_AVAIL, nullptr},
    {REV_TRN, nullptr},          {COMM_TRN, nullptr},          {RIAL_BP, nullptr},
    {BILL_REQ, nullptr},         {BILL_CON, nullptr},          {BILL_RIS, nullptr},
    {VER_POSTE, nullptr},        {CON_POSTE, nullptr},         {VER_BOLL_UTENZA, nullptr},
    {CONF_BOLL_UTENZA, nullptr}, {ANN_BOLL_UTENZA, nullptr},   {VER_PAG_BOLL, nullptr},
    {PAGAMENTO_PA, nullptr},     {CONFIRMATION_PA, nullptr},   {VERIFICA_STATO_PA, nullptr},
    {PAGAMENTO_POSPA, nullptr},  {PAYMENT_HYBRID, nullptr},    {ACT_GCV2, nullptr},
    {BAL_GCV2, nullptr},         {LOAD_GCV2, nullptr},         {PAY_GCV2, nullptr},
    {CANC_GCV2, nullptr},        {BLOCK_GCV2, nullptr},
};

bool isLetterCode(const char* code) {
    return std::strlen(code) == 3;
}

// An operation that an exception cut short must not stay "running" for ever: the cash
// register would be refused every new request.
void closeInterruptedOperation() {
    const int stato = getSTATO();
    if (stato == CONN_HOST || stato == TRAN_IN_CORSO) {
        setNumErr(TRN_KO_KO_INTERNO);
        setSTATO(TRN_KO);
    }
}
}  // namespace

HostThread::HostThread() : mRequest() {}

HostThread::~HostThread() {
    wait(true);
}

const HostThread::Ramo* HostThread::findBranch(const char* code) {
    if (code == nullptr) return nullptr;
    for (const Ramo& ramo : kRami) {
        const std::size_t n = isLetterCode(ramo.code) ? 3 : 2;
        if (std::strncmp(code, ramo.code, n) == 0) return &ramo;
    }
    return nullptr;
}

void HostThread::main() {
    try {
        Log::Host::logInfo("Start Host Thread\n\n");
        Log::Host::logInfo("%s %s Azzero counter memoria heap. Era %d", TAG_UNIT, TAG_MAIN,
                           static_cast<int>(gHeapMemory.load()));
    } catch (const std::exception&) {
        // A log line that cannot be written must not keep the worker from serving.
    }
    gHeapMemory.store(0);
    for (;;) serveOne();
}

void HostThread::serveOne() {
    bool released = false;
    try {
        Log::Host::logInfo(
            "\n----------------------------------------------------\n---Attendo un messaggio "
            "dalla cassa (Host_thread)---\n----------------------------------------------------");
        Log::Host::logInfo("%s %s Memoria heap allocata %d", TAG_UNIT, TAG_MAIN,
                           static_cast<int>(gHeapMemory.load()));
        takeRequest(mRequest, sizeof mRequest);

        char code[OP_CODE_SIZE] = {0};
        getFieldCSV(3, mRequest, code, sizeof code);
        Log::Host::logInfo("%s %s Ricevuto da cassa: \n%s", TAG_UNIT, TAG_MAIN, mRequest);
        Log::Host::logInfo("%s %s Tipo operazione: %s (%s)", TAG_UNIT, TAG_MAIN,
                           MapOpTypeText(code), code);

        const Ramo* ramo = findBranch(code);
        if (ramo == nullptr || ramo->run == nullptr) {
            // No branch: nothing runs and the state stays as it is.
            releaseRequest();
            released = true;
            return;
        }
        setSTATO(CONN_HOST);
        releaseRequest();
        released = true;
        (this->*(ramo->run))(mRequest);
    } catch (const std::exception& e) {
        Log::Host::logError("%s %s Eccezione nell'operazione: %s", TAG_UNIT, TAG_MAIN, e.what());
        if (released) closeInterruptedOperation();
    } catch (...) {
        if (abi::__cxa_current_exception_type() == nullptr) throw;  // thread exit unwinding
        Log::Host::logError("%s %s Eccezione sconosciuta nell'operazione", TAG_UNIT, TAG_MAIN);
        if (released) closeInterruptedOperation();
    }
    if (!released) releaseRequest();
}
