// vantor's PIN pad transaction driver: the frame queues, the acknowledgement and resend rules
// with one retry count, the conclusion from the outcome and the SSA notification.
#include "vantor/pos/PosManager.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include "config/IniDidazizo.h"
#include "hostlink/SsaFactory.h"
#include "log/HostLogger.h"
#include "serial/SerialName.h"
#include "vantor/setup/VantorState.h"

namespace Pos {

namespace {

constexpr char TAG_UNIT[] = "[Manager]";
constexpr char TAG_RUN[] = "[manageOperation]";
constexpr char START_TERMINAL_ID[] = "99999999";
constexpr int PAUSE_MS = 10;
constexpr std::size_t ACK_LENGTH = 3;
// Any answer shorter than this counts as no answer at all.
constexpr std::size_t SHORTEST_ANSWER = 4;
constexpr std::size_t EMPTY_RECORD = 37;  // a record head without body
constexpr std::size_t SSA_RESULT_SIZE = 2048;
constexpr char OK[] = "OK";
constexpr char KO[] = "KO";

// State codes kept in currentState and, when publishState is set, published through setSTATO.
constexpr int TRAN_IN_CORSO = 103;
constexpr int TRN_KO = 104;
constexpr int ATT_CONF = 105;
constexpr int OP_OK = 109;
constexpr int OP_KO = 110;
constexpr char KO_HOST[] = "100";
constexpr char TIME_OUT[] = "009";

void pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(PAUSE_MS));
}

}  // namespace

// One transaction's working state. out holds frames to send and in holds the waits still expected,
// both in order. lastSent is kept for resends. outcome is filled by each parsed answer. retries is
// one counter shared by send failures and acknowledgement failures.
struct Manager::Run {
    std::deque<std::string> out;
    std::deque<PosMessageManager::MsgInData> in;
    std::string lastSent;
    std::string outcome;
    bool nackSent = false;
    int retries = 0;
    // finalResponse refers to the caller's string, so answers reach it directly. The Run lives
    // only inside manageOperation.
    std::string& finalResponse;
    std::vector<char> buffer = std::vector<char>(RECEIVE_SIZE, '\0');

    explicit Run(std::string& response) : finalResponse(response) {}
    void clearQueues() {
        out.clear();
        in.clear();
    }
};

Manager::Manager(TipoOperazione::Tipo operationKind, IComunicator* link) : kind(operationKind) {
    // link is given an owner before getSsa runs, so it still has one if that call throws.
    my_unique_ptr<IComunicator> owned(link);
    ssa.reset(Utility::getSsa());
    channel.reset(owned.release());
}

int Manager::failedState() const {
    // PAGAMENTO fails with TRN_KO. The only other accepted kind, PAGAMENTO_POSPA, fails with
    // OP_KO.
    return kind == TipoOperazione::PAGAMENTO ? TRN_KO : OP_KO;
}

void Manager::setOutcome(int state, const char* code) {
    // The state is always kept locally and published only when publishState is set. A null code
    // leaves the previous error as it was.
    currentState = state;
    if (code != nullptr) currentError = code;
    if (!publishState) return;
    setSTATO(state);
    if (code != nullptr) setNumErr(code);
}

bool Manager::manageOperation(long amount, int /*unused*/, const std::string& additionalData,
                              std::string& finalResponse) {
    if (kind != TipoOperazione::PAGAMENTO_POSPA && kind != TipoOperazione::PAGAMENTO) {
        Log::Host::logError("%s %s Tipo operazione non gestito: %s", TAG_UNIT, TAG_RUN,
                            TipoOperazioneToString(kind).c_str());
        return false;
    }
    Run run(finalResponse);
    // Any exception from the run becomes a failed state with the TIME_OUT code. The channel is
    // closed either way, and true is returned once the kind was accepted; the result lies in the
    // state.
    try {
        runTransaction(run, amount, additionalData);
    } catch (const std::exception& e) {
        Log::Host::logError("%s %s Operazione interrotta: %s", TAG_UNIT, TAG_RUN, e.what());
        setOutcome(failedState(), TIME_OUT);
    } catch (...) {
        Log::Host::logError("%s %s Operazione interrotta", TAG_UNIT, TAG_RUN);
        setOutcome(failedState(), TIME_OUT);
    }
    try {
        if (channel.get() != nullptr) channel->Close();
    } catch (...) {
        Log::Host::logError("%s %s Chiusura del canale non riuscita", TAG_UNIT, TAG_RUN);
    }
    return true;
}

void Manager::runTransaction(Run& run, long amount, const std::string& additionalData) {
    currentError.clear();
    setOutcome(TRAN_IN_CORSO, nullptr);
    messages.reset(new PosMessageManager(amount, additionalData, true));
    PosMessageManager::MsgInData next;
    // The first frame is queued with its ACK wait and then its answer wait. If the frame cannot be
    // built, the queues stay empty, the exchange is skipped, and conclude finds no outcome.
    if (messages->creaMsgOperazioniINGENICO(kind, START_TERMINAL_ID, 0, next)) {
        run.out.push_back(messages->getPosResponse());
        run.in.push_back(PosMessageManager::ACK_MSG);
        run.in.push_back(next);
    }
    // A failed connect empties the queues, so conclude then sets the TIME_OUT failure.
    if (!connect(run)) run.clearQueues();
    if (run.out.empty() && run.in.empty()) {
        Log::Host::logInfo(
            "%s %s (3) L'operazione è stata annullata, non entro nel ciclo di "
            "scambio messaggi",
            TAG_UNIT, TAG_RUN);
    } else {
        exchange(run);
    }
    conclude(run);
    run.outcome.clear();
    Log::Host::logInfo("%s %s Termine della transazione....", TAG_UNIT, TAG_RUN);
}

bool Manager::connect(Run& /*run*/) {
    const int link = Ini::Didazizo::getTipoScambioImporto();
    if (link == LINK_RS232) {
        const int port = channel->getSerialPortNumber();
        // A port value outside 0..99 names no device: nothing is opened.
        if (SerialName::opensDevice(port) &&
            channel->Open_new(Ini::Didazizo::getIniValue<std::string>("SERIALE"),
                              std::to_string(port), nullptr) >= 0)
            return true;
        // port + 1 is what the log shows.
        Log::Host::logError("*** ATTENZIONE *** Errore Apertura COM %d", port + 1);
        return false;
    }
    if (link == LINK_ETHERNET) {
        const std::string ip = Ini::Didazizo::getIniValue<std::string>("IP_POS");
        const int port = Ini::Didazizo::getIniValue<int>("PORT_POS");
        if (channel->ConnettiPOS(ip, port)) return true;
        Log::Host::logError("*** ATTENZIONE *** Errore Apertura PORT con POS %s:%d", ip.c_str(),
                            port);
        return false;
    }
    // Link kinds other than RS232 and Ethernet open nothing and count as connected.
    return true;
}

void Manager::exchange(Run& run) {
    // Each round sends every queued frame, then serves one wait. The loop ends only when both
    // queues are empty, and each failure path clears one or both of them.
    while (!run.out.empty() || !run.in.empty()) {
        sendPhase(run);
        pause();
        if (!run.in.empty() && receivePhase(run)) pause();
    }
}

void Manager::sendPhase(Run& run) {
    while (!run.out.empty()) {
        const std::string frame = run.out.front();
        run.lastSent = frame;
        run.out.pop_front();
        if (channel->PutDati(frame.data(), static_cast<int>(frame.size()))) {
            // nackSent records that a NACK reached the terminal; conclude treats that as a failed
            // transaction.
            if (frame == PosMessageManager::NACK) run.nackSent = true;
            continue;
        }
        run.outcome.clear();
        Log::Host::logWarn("Errore invio dati RS232 %d", run.retries);
        // A frame that fails to go out is put back in front until retries reaches MAX_RETRIES.
        if (run.retries < MAX_RETRIES) {
            ++run.retries;
            run.out.push_front(frame);
            Log::Host::logInfo("%s %s Riinvio il messaggio. Tentativo numero %d di %d", TAG_UNIT,
                               TAG_RUN, run.retries, MAX_RETRIES);
            continue;
        }
        Log::Host::logWarn("Terminato i tentativi di invio messaggio");
        run.out.clear();
        // Once retries run out, every pending frame and wait is dropped, and a single NACK is
        // queued unless the failing frame was the NACK itself. Resetting retries gives that NACK
        // its own attempts.
        if (frame != PosMessageManager::NACK) {
            Log::Host::logWarn("Invio un NACK ed esco");
            run.out.push_back(PosMessageManager::NACK);
            run.retries = 0;
        } else {
            Log::Host::logWarn("Esco");
        }
        setOutcome(OP_KO, KO_HOST);
        run.in.clear();
    }
}

bool Manager::resendOrGiveUp(Run& run, const char* endCode) {
    if (run.retries < MAX_RETRIES) {
        run.out.push_front(run.lastSent);
        ++run.retries;
        Log::Host::logInfo("%s %s Riinvio il messaggio. Tentativo numero %d di %d", TAG_UNIT,
                           TAG_RUN, run.retries, MAX_RETRIES);
        return true;
    }
    Log::Host::logWarn("Tentativi terminati per l'invio del messaggio");
    // KO_HOST ends as OP_KO. Other codes, such as TIME_OUT, end in the kind's failed state.
    setOutcome(std::strcmp(endCode, KO_HOST) == 0 ? OP_KO : failedState(), endCode);
    run.clearQueues();
    return false;
}

bool Manager::receivePhase(Run& run) {
    const PosMessageManager::MsgInData awaited = run.in.front();
    run.in.pop_front();
    // The outcome is cleared on every wait, so only the last parsed answer decides conclude.
    run.outcome.clear();
    int expected = awaited.bytesAttesi;
    int received = 0;
    channel->AttendiDati(kind, expected, awaited.timeoutSec, run.buffer.data(), run.buffer.size(),
                         received);
    if (received < 0) received = 0;
    // The answer is every byte the wait stored: a 0x00 (an LRC, a receipt line end) included.
    const std::string answer(run.buffer.data(), static_cast<std::size_t>(received));
    // An acknowledgement wait treats exactly 3 bytes as ACK or NACK, and only ACK resets retries.
    // An acknowledgement wait that got 4 or more bytes is handled as an answer.
    if (awaited.isAck && answer.size() == ACK_LENGTH) {
        if (answer == PosMessageManager::ACK) {
            run.retries = 0;
            return true;
        }
        Log::Host::logWarn(answer == PosMessageManager::NACK ? "Ricevuto NACK"
                                                             : "Ack/nack non ricevuto");
        return resendOrGiveUp(run, KO_HOST);
    }
    if (answer.size() < SHORTEST_ANSWER) return onShortAnswer(run, awaited, received);
    return onAnswer(run, answer);
}

bool Manager::onShortAnswer(Run& run, const PosMessageManager::MsgInData& awaited,
                            int /*received*/) {
    // A missing acknowledgement resends lastSent. A missing answer ends the exchange with no
    // outcome, which conclude turns into the TIME_OUT failure.
    if (awaited.isAck) {
        Log::Host::logWarn(
            "Non ho ricevuto ACK e nemmeno NACK. Se non ho esaurito i tentativi ritento.");
        return resendOrGiveUp(run, TIME_OUT);
    }
    Log::Host::logWarn("Non ho ricevuto alcun dato. Termine attesa dati per timeout");
    run.clearQueues();
    return false;
}

bool Manager::onAnswer(Run& run, const std::string& answer) {
    if (!PosMessageManager::verificaStrutturaMsg(answer, kind)) {
        Log::Host::logWarn("Errore Verifica messaggio ricevuto. Invio il NACK ed esco...");
        // A malformed answer queues only a NACK and drops the response already gathered. nackSent
        // then makes conclude fail the transaction.
        run.out.assign(1, PosMessageManager::NACK);
        run.in.clear();
        run.finalResponse.clear();
        return false;
    }
    // Terminals that do not speak Ingenico are accepted without parsing, and nothing further is
    // queued.
    if (!speaksIngenico(Ini::Didazizo::getTipoPos())) return true;
    PosMessageManager::MsgInData next;
    if (!messages->scomponiMsgInIngenico(kind, answer, run.outcome, next)) {
        Log::Host::logError("Errore nella scomposizione del messaggio");
        run.clearQueues();
        setOutcome(failedState(), KO_HOST);
        Log::Host::logWarn("scomponiMsg ha restituito FALSE quindi transazione non eseguita");
        return false;
    }
    run.finalResponse = messages->getFinalResponse();
    run.out.push_back(PosMessageManager::ACK);
    if (messages->shouldRespondToPos()) {
        run.out.push_back(messages->getPosResponse());
        run.in.push_back(PosMessageManager::ACK_MSG);
    }
    if (!next.empty()) run.in.push_back(next);
    run.retries = 0;
    // A refused payment, with STAMPA_TR_KO_CASSA at 0, replaces even the queued ACK with a single
    // NACK.
    if (kind == TipoOperazione::PAGAMENTO && run.outcome == KO &&
        Ini::Didazizo::getIniValue<int>("STAMPA_TR_KO_CASSA") == 0) {
        run.out.assign(1, PosMessageManager::NACK);
        run.in.clear();
        Log::Host::logInfo(
            "%s %s Pulisco i msgOut e preparo un NACK da inviare al POS perchè "
            "esito negativo della transazione",
            TAG_UNIT, TAG_RUN);
    }
    return true;
}

void Manager::conclude(Run& run) {
    const bool payment = kind == TipoOperazione::PAGAMENTO;
    // A refused outcome or any NACK sent notifies SSA for payments and fails with KO_HOST. OK
    // counts only while the state is still TRAN_IN_CORSO; for example, a send failure that set
    // OP_KO stays. An empty outcome fails with TIME_OUT.
    if (run.outcome == KO || run.nackSent) {
        if (payment) notify();
        setOutcome(failedState(), KO_HOST);
    } else if (run.outcome == OK) {
        if (currentState != TRAN_IN_CORSO) return;
        if (payment) notify();
        setOutcome(payment ? ATT_CONF : OP_OK, nullptr);
    } else {
        setOutcome(failedState(), TIME_OUT);
    }
}

void Manager::notify() {
    const std::string record =
        messages.get() != nullptr ? messages->getSsaResponse() : std::string();
    // Records of 37 bytes or fewer are not sent. A failure from sendTransactions is logged and
    // ignored, and a result is logged only when its first byte is set.
    if (record.size() <= EMPTY_RECORD || ssa.get() == nullptr) return;
    std::vector<char> result(SSA_RESULT_SIZE, '\0');
    try {
        ssa->sendTransactions(record, true, result.data());
    } catch (const std::exception& e) {
        Log::Host::logError("%s %s Notifica non inviata: %s", TAG_UNIT, TAG_RUN, e.what());
        return;
    }
    if (result[0] != '\0')
        Log::Host::logInfo("%s %s Card code returned by SSA: %s", TAG_UNIT, TAG_RUN, result.data());
}

}  // namespace Pos
