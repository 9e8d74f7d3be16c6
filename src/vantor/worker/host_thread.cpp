// vantor's worker thread: key preparation, wait loop, heap-counter log lines and the dispatch
// on field 3.
#include "vantor/worker/host_thread.h"

#include <cstring>
#include <exception>
#include <optional>

#include "base/BoundedCopy.h"
#include "base/FieldCsv.h"
#include "base/ScopedLock.h"
#include "config/IniFlat.h"
#include "config/IniRicariche.h"
#include "crypto/KeyMaterial.h"
#include "front/RequestHandOff.h"
#include "log/HostLogger.h"
#include "vantor/front/HandOff.h"
#include "vantor/front/StateText.h"
#include "vantor/setup/HeapCounter.h"
#include "vantor/setup/VantorConstants.h"
#include "vantor/setup/VantorState.h"
#include "vantor/worker/MessageTdes.h"

pthread_mutex_t HostTh_condition_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t HostTh_condition_cond = PTHREAD_COND_INITIALIZER;

namespace {
constexpr char TAG_UNIT[] = "[host_thread]";
constexpr char TAG_MAIN[] = "[main]";
constexpr int OP_CODE_SIZE = 5;  // field 3 keeps at most 4 characters
constexpr char ALGO_TDES[] = "TDES";
constexpr char ALGO_DES[] = "DES";
// The clear working key as the worker keeps it: a key pair's worth of characters.
constexpr std::size_t kClearKeyChars = KeySizes::kKeyPairDigits;
constexpr std::size_t kHalfKey = KeySizes::kDesKeyBytes;
constexpr std::size_t kDesKeyDigits = KeySizes::kDesKeyDigits;

// The worker's operations. Every code is distinct in its first two characters (three for
// the letter codes), so the order decides nothing.
const HostThread::BranchRow kBranches[] = {
    {RICH_PIN, &HostThread::ramoRichiestaPin},
    {CONFERMA, &HostThread::ramoConferma},
    {ENQUIRY_PIN, &HostThread::ramoEnquiryPin},
    {ANNULLO, &HostThread::ramoAnnullo},
    {ATTIVAZIONE_EXTGC, &HostThread::ramoGiftCardEsterna},
    {DISATTIVAZIONE_EXTGC, &HostThread::ramoGiftCardEsterna},
    {ACT_GC, &HostThread::ramoGiftCard},
    {LOAD_GC, &HostThread::ramoGiftCard},
    {PAY_GC, &HostThread::ramoGiftCard},
    {BAL_GC, &HostThread::ramoGiftCard},
    {CANC_GC, &HostThread::ramoGiftCard},
    {VALID_BC, &HostThread::ramoBuonoPasto},
    {DEMATERIAL_BP, &HostThread::ramoBuonoPasto},
    {DEREVERSAL_BP, &HostThread::ramoBuonoPasto},
    {DECOMMIT_BP, &HostThread::ramoBuonoPasto},
    {DE_RIA_DBP, &HostThread::ramoBuonoPasto},
    {VOID_BC, &HostThread::ramoBuonoPasto},
    {OPEN_TICK, &HostThread::ramoBuonoPasto},
    {CLOSE_TICK, &HostThread::ramoBuonoPasto},
    {RIAL_BC, &HostThread::ramoBuonoPasto},
    {CHIUSURA_BPE, &HostThread::ramoBuonoPasto},
    {TOTALI_BPE, &HostThread::ramoBuonoPasto},
    {STORNO_CELIACHIA, &HostThread::ramoBuonoPasto},
    {CHK_AVAIL, &HostThread::ramoBuonoPasto},
    {REV_TRN, &HostThread::ramoBuonoPasto},
    {COMM_TRN, &HostThread::ramoBuonoPasto},
    {RIAL_BP, &HostThread::ramoBuonoPasto},
    {BILL_REQ, &HostThread::ramoBillPayment},
    {BILL_CON, &HostThread::ramoBillPayment},
    {BILL_RIS, &HostThread::ramoBillPayment},
    {VER_POSTE, &HostThread::ramoPosteBolletino},
    {CON_POSTE, &HostThread::ramoPosteBolletino},
    {VER_BOLL_UTENZA, &HostThread::ramoBolleteUtenza},
    {CONF_BOLL_UTENZA, &HostThread::ramoBolleteUtenza},
    {ANN_BOLL_UTENZA, &HostThread::ramoBolleteUtenza},
    {VER_PAG_BOLL, &HostThread::ramoPosteBolletino},
    {PAGAMENTO_PA, &HostThread::ramoPagoPa},
    {CONFIRMATION_PA, &HostThread::ramoPagoPa},
    {VERIFICA_STATO_PA, &HostThread::ramoPagoPa},
    {PAGAMENTO_POSPA, &HostThread::ramoPagoPa},
    {PAYMENT_HYBRID, &HostThread::ramoPagamentoIbrido},
    {ACT_GCV2, &HostThread::ramoGiftCardV2},
    {BAL_GCV2, &HostThread::ramoGiftCardV2},
    {LOAD_GCV2, &HostThread::ramoGiftCardV2},
    {PAY_GCV2, &HostThread::ramoGiftCardV2},
    {CANC_GCV2, &HostThread::ramoGiftCardV2},
    {BLOCK_GCV2, &HostThread::ramoGiftCardV2},
    {RICH_PIN_ADV, &HostThread::ramoNonDisponibile},
};

// An operation that an exception cut short must not stay "running" for ever: the cash
// register would be refused every new request. Error code and text first, state last.
void closeInterruptedOperation() {
    const int stato = getSTATO();
    if (stato != CONN_HOST && stato != TRAN_IN_CORSO) return;
    setNumErr(TRN_KO_KO_INTERNO);
    {
        ScopedLock lock(&DatiOper_mutex);
        std::memset(DatiOper.MsgErr, 0, sizeof DatiOper.MsgErr);
        copyText(DatiOper.MsgErr, sizeof DatiOper.MsgErr, MSG_ERR_GENERIC);
    }
    setSTATO(TRN_KO);
}

// The wrapped working key of the utility INI; empty when the key table is not read.
std::string wrappedMuKey() {
    try {
        return Ini::Ricariche::getEncKey();
    } catch (const std::exception& e) {
        Log::Host::logError("%s %s Chiave MU non disponibile: %s", TAG_UNIT, TAG_MAIN, e.what());
    }
    return std::string();
}
}  // namespace

HostThread::HostThread()
    : clientSocket(nullptr),
      hostAddress(nullptr),
      clientSocketOwned(0),
      hostAddressOwned(0),
      muKey1(),
      muKey2(),
      giftKey1(),
      giftKey2(),
      muDesKey(),
      giftDesKey(),
      hostAnswer(),
      extAnswer(),
      extFields(),
      voucherFields(),
      billFields(),
      verifiedBill(),
      posteAnswer(),
      pagoPaTexts(),
      mRequest() {}

HostThread::~HostThread() {
    wait(true);
    deleteClientSocket();
}

const HostThread::BranchRow* HostThread::findBranch(const char* code) {
    return Front::findRow(kBranches, code);
}

// Unwraps one working key: triple DES under the master pair into the two halves, or
// single DES under the built-in key into desKey. An unusable key leaves them empty.
void HostThread::preparaChiave(const std::string& wrapped, const char* algo, unsigned char* key1,
                               unsigned char* key2, char* desKey) {
    char copy[TDES_MAX_HEX + 1] = {0};
    copyText(copy, sizeof copy, wrapped.c_str());
    char clear[TDES_MAX_HEX / 2 + 1] = {0};
    if (std::strcmp(algo, ALGO_TDES) == 0) {
        unsigned char m1[kHalfKey + 1] = {0};
        unsigned char m2[kHalfKey + 1] = {0};
        std::memcpy(m1, KeyMaterial::SKEY1, kHalfKey);
        std::memcpy(m2, KeyMaterial::SKEY2, kHalfKey);
        if (DeCrypt(copy, m1, m2, clear, false) == 0) {
            Log::Host::logInfo("\nErroreChiave\n");
            std::memset(clear, 0, sizeof clear);
        }
        char kept[kClearKeyChars + 1] = {0};
        std::memcpy(kept, clear, kClearKeyChars);
        std::memset(key1, 0, kHalfKey);
        std::memset(key2, 0, kHalfKey);
        std::memcpy(key1, kept, kHalfKey);
        std::memcpy(key2, kept + kHalfKey, kHalfKey);
    } else if (std::strcmp(algo, ALGO_DES) == 0) {
        char builtIn[kDesKeyDigits + 1] = {0};
        std::memcpy(builtIn, KeyMaterial::VANTOR_DES_KEY_HEX, kDesKeyDigits);
        DeCryptDES(copy, builtIn, clear);
        std::memset(desKey, 0, kDesKeyDigits + 1);
        std::memcpy(desKey, clear, kDesKeyDigits);
    }
    std::memset(clear, 0, sizeof clear);
}

void HostThread::preparaChiavi() {
    clientSocketOwned = 0;
    hostAddressOwned = 0;
    std::memset(muDesKey, 0, sizeof muDesKey);
    std::memset(giftDesKey, 0, sizeof giftDesKey);
    std::memset(muKey1, 0, sizeof muKey1);
    std::memset(muKey2, 0, sizeof muKey2);
    std::memset(giftKey1, 0, sizeof giftKey1);
    std::memset(giftKey2, 0, sizeof giftKey2);
    // The MU cipher is "TDES" or "DES" (the flat reader makes any other value "DES").
    const char* muAlgo = std::strcmp(ENCRYPTION_ALGO, ALGO_TDES) == 0 ? ALGO_TDES : ALGO_DES;
    preparaChiave(wrappedMuKey(), muAlgo, muKey1, muKey2, muDesKey);
    preparaChiave(std::string(Enc_Key_gift), ENCRYPTION_ALGO_GIFT, giftKey1, giftKey2, giftDesKey);
    std::memset(hostAnswer, 0, sizeof hostAnswer);
}

void HostThread::main() {
    try {
        Log::Host::logInfo("Start Host Thread\n\n");
    } catch (const std::exception&) {
        // A log line that cannot be written must not keep the worker from serving.
    }
    try {
        preparaChiavi();
    } catch (...) {
        // Keys that cannot be prepared stay empty: every exchange then fails with "003".
    }
    try {
        Log::Host::logInfo("%s %s Azzero counter memoria heap. Era %d", TAG_UNIT, TAG_MAIN,
                           static_cast<int>(gHeapMemory.load()));
    } catch (const std::exception&) {
    }
    gHeapMemory.store(0);
    for (;;) serveOne();
}

void HostThread::serveOne() {
    // The taken request is released once: before its branch runs, or at the end of the round.
    // A round that fails before taking one releases nothing: a request handed over meanwhile
    // stays pending for the next round.
    std::optional<Front::TakenRequest> taken;
    try {
        Log::Host::logInfo(
            "\n----------------------------------------------------\n---Attendo un messaggio "
            "dalla cassa (Host_thread)---\n----------------------------------------------------");
        Log::Host::logInfo("%s %s Memoria heap allocata %d", TAG_UNIT, TAG_MAIN,
                           static_cast<int>(gHeapMemory.load()));
        taken.emplace(gWorkerHandOff.take(mRequest, sizeof mRequest));

        char code[OP_CODE_SIZE] = {0};
        getFieldCSV(3, mRequest, code, sizeof code);
        Log::Host::logInfo("%s %s Ricevuto da cassa: \n%s", TAG_UNIT, TAG_MAIN, mRequest);
        Log::Host::logInfo("%s %s Tipo operazione: %s (%s)", TAG_UNIT, TAG_MAIN,
                           MapOpTypeText(code), code);

        const BranchRow* row = findBranch(code);
        if (row == nullptr || row->run == nullptr) {
            // No branch: nothing runs and the state stays as it is.
            taken->release();
            return;
        }
        setSTATO(CONN_HOST);
        // The bill receipt belongs to the confirmation that made it, while it is the last
        // operation: any other operation starts without one.
        if (row != findBranch(CONF_BOLL_UTENZA)) setScontrino("");
        taken->release();
        (this->*(row->run))(mRequest);
    } catch (const std::exception& e) {
        Log::Host::logError("%s %s Eccezione nell'operazione: %s", TAG_UNIT, TAG_MAIN, e.what());
        endFailedRound(taken.has_value() ? &*taken : nullptr);
    } catch (...) {
        Log::Host::logError("%s %s Eccezione sconosciuta nell'operazione", TAG_UNIT, TAG_MAIN);
        endFailedRound(taken.has_value() ? &*taken : nullptr);
    }
}

void HostThread::endFailedRound(const Front::TakenRequest* taken) {
    if (taken == nullptr) {
        // Nothing was taken: pause so that a fault that repeats cannot spin the thread.
        PACC::Threading::Thread::sleep(kFailedRoundPauseS);
        return;
    }
    // The cash register was answered "0" for this request: it must read an outcome, so a
    // request that failed before its branch started ends as an interrupted operation too.
    if (!taken->released()) setSTATO(CONN_HOST);
    closeInterruptedOperation();
}

void HostThread::ramoNonDisponibile(const char* /*request*/) {
    Log::Host::logWarn("%s %s Operazione non disponibile: nessun esito da leggere", TAG_UNIT,
                       TAG_MAIN);
    {
        ScopedLock lock(&DatiOper_mutex);
        std::memset(&DatiOper, 0, sizeof DatiOper);
    }
    setNumErr(TRN_KO_OP_NON_DISPONIBILE);
    setSTATO(TRN_KO);
}

void HostThread::operazioneInterrotta(const char* what) {
    Log::Host::logError("%s %s Eccezione nell'operazione: %s", TAG_UNIT, TAG_MAIN, what);
    closeInterruptedOperation();
}
