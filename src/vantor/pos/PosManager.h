// vantor's PIN pad transaction driver: runs one card payment (the card leg of a hybrid payment)
// or one PagoPA payment with the terminal on the worker thread, sets the shared state and error
// code, notifies the SSA host of an approved card payment and hands the parsed answer back.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "base/SmartPtr.h"
#include "hostlink/SsaServer.h"
#include "vantor/pos/PosComunicator.h"
#include "vantor/pos/PosMessageManager.h"
#include "vantor/pos/PosOperation.h"

namespace Pos {

class Manager {
  public:
    // Size of the receive buffer of one wait.
    static constexpr std::size_t RECEIVE_SIZE = 25000;
    static constexpr int MAX_RETRIES = 3;

    // Takes ownership of the channel and creates the SSA link of the payment INI (its
    // configuration errors propagate; the channel is deleted then too).
    Manager(TipoOperazione::Tipo kind, IComunicator* channel);
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // Runs the transaction for amount with the additional data. False only for a kind other
    // than PAGAMENTO_POSPA and PAGAMENTO. The outcome is in the shared state and error code;
    // finalResponse gets the text of the last answer taken apart (emptied by a refused
    // structure, left as given when none was). A configuration error ends the run at 104
    // (PAGAMENTO) or 110 (PAGAMENTO_POSPA) with "009".
    bool manageOperation(long amount, int unused, const std::string& additionalData,
                         std::string& finalResponse);

    // Off: the run keeps its state and error code to itself (stateCode, errorCode) and writes
    // nothing to the shared state, for a caller that publishes its own outcome. On by default.
    void setPublishState(bool publish) { publishState = publish; }
    // The state and error code the last run ended with.
    int stateCode() const { return currentState; }
    const std::string& errorCode() const { return currentError; }

  private:
    // The working data of one run.
    struct Run;

    void runTransaction(Run& run, long amount, const std::string& additionalData);
    bool connect(Run& run);
    void exchange(Run& run);
    void sendPhase(Run& run);
    // False when the exchange ended.
    bool receivePhase(Run& run);
    bool onShortAnswer(Run& run, const PosMessageManager::MsgInData& awaited, int received);
    bool onAnswer(Run& run, const std::string& answer);
    bool resendOrGiveUp(Run& run, const char* endState);
    void conclude(Run& run);
    void notify();
    int failedState() const;
    // Records the state (and the error code, when one is given) and publishes them when on.
    void setOutcome(int state, const char* code);

    my_unique_ptr<PosMessageManager> messages;
    my_unique_ptr<Server::Ssa> ssa;
    my_unique_ptr<IComunicator> channel;
    TipoOperazione::Tipo kind;
    bool publishState = true;
    int currentState = 0;
    std::string currentError;
};

}  // namespace Pos
