// Hybrid payments: the "INIT" and "PATCH" exchanges with the VAS host around the card payment
// on the PIN pad.
#include "vantor/services/HybridPayment.h"

#include <exception>

#include "base/UtilityText.h"
#include "log/HostLogger.h"
#include "vantor/front/RequestCheck.h"
#include "vantor/front/RequestFields.h"
#include "vantor/services/VasFrame.h"
#include "vantor/setup/VantorConstants.h"

namespace Hybrid {

namespace {

constexpr char TAG_UNIT[] = "[HybridPayment]";
constexpr char TAG_MANAGE[] = "[manageRequest]";
constexpr char TAG_BUILD[] = "[buildInitMessageVas]";
constexpr char KIND_INIT[] = "INIT";
constexpr char KIND_PATCH[] = "PATCH";
constexpr char KO[] = "KO";
constexpr char OK[] = "OK";
constexpr char OX[] = "OX";
constexpr char INTERNAL_ERROR[] = "INTERNAL ERROR";
constexpr char TCP_ERROR[] = "TCP ERROR";
constexpr char POS_ERROR[] = "POS ERROR";
constexpr char GENERIC_ERROR[] = "INTERNAL GENERIC ERROR";
constexpr char TYPE_UZIVOVERA[] = "RIV_UZIVOVERA";
constexpr int TYPE_UZIVOVERA_CODE = 1;
// Parts of the request up to its last field, the second reserved text (the listener waits for it).
constexpr std::size_t REQUEST_FIELDS = RequestFields::kHybridRfu2;
constexpr std::size_t ANSWER_FIELDS = 3;
// A VAS answer's outcome and data text.
constexpr std::size_t ANSWER_OUTCOME = 1;
constexpr std::size_t ANSWER_DATA = 2;
constexpr std::size_t POS_FIELDS = 4;
constexpr std::size_t KO_PARTS = 11;
// The payment answer of the card leg: terminal id, amount, outcome, two empty fields, then the
// receipt.
constexpr std::size_t POS_OUTCOME = 2;
constexpr std::size_t POS_FIELDS_BEFORE_RECEIPT = 5;

// A KO record of the given parts, padded with empty ones to its eleven.
std::string koRecord(std::vector<std::string> parts) {
    parts.resize(KO_PARTS);
    return Utility::buildCsv('$', parts);
}

// text as one part of a KO record: a '$' inside would split it, so it becomes '?'.
std::string asPart(std::string text) {
    for (char& c : text) {
        if (c == '$') c = '?';
    }
    return text;
}

// The receipt of the card leg's payment answer: what follows its fifth ';'.
std::string receiptOf(const std::string& cardAnswer) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < POS_FIELDS_BEFORE_RECEIPT; ++n) {
        at = cardAnswer.find(';', at);
        if (at == std::string::npos) return std::string();
        ++at;
    }
    return cardAnswer.substr(at);
}

// The terminal approved the card: its payment answer has at least POS_FIELDS fields and the
// outcome "OK". Read in place, so that nothing can fail between the approval and its mark.
bool approvedIn(const std::string& cardAnswer) {
    std::size_t start = 0;
    for (std::size_t n = 0; n < POS_OUTCOME; ++n) {
        start = cardAnswer.find(';', start);
        if (start == std::string::npos) return false;
        ++start;
    }
    const std::size_t end = cardAnswer.find(';', start);
    // The field after the outcome must be there too (even an empty one before another ';').
    if (end == std::string::npos || end + 1 >= cardAnswer.size()) return false;
    return cardAnswer.compare(start, end - start, OK) == 0;
}

void logStep(const char* step) {
    Log::Host::logDebug("%s %s %s", TAG_UNIT, TAG_MANAGE, step);
}

}  // namespace

// The request fields the conversation uses.
struct PaymentManager::Request {
    long long cardAmount = 0;
    long long secondAmount = 0;
    std::string ticket;
    std::string termId;
    std::string type;
    std::string transactionId;
    std::string rfu1;
    std::string rfu2;
};

PaymentManager::PaymentManager(DatiOperazione* operationRecord, pthread_mutex_t* mutex,
                               Server::IServerComunicator* vasLink, Pos::Manager* posDriver)
    : record(operationRecord), recordMutex(mutex), link(vasLink), driver(posDriver) {}

std::string PaymentManager::buildKoCsv(const std::string& outcome, const std::string& text) {
    return koRecord({outcome, text});
}

bool PaymentManager::buildMessageVas(long long amount1, long long amount2, const std::string& type,
                                     const std::string& kind, const std::string& text7,
                                     const std::string& text8, const std::string& text9,
                                     std::string& frame) {
    const std::vector<std::string> fields = {
        link->getRupp(),         kind,  "1",   type,  std::to_string(amount1),
        std::to_string(amount2), text7, text8, text9, Utility::getDateTime()};
    const std::string body = Utility::buildCsv(';', fields) + ";";
    return VasFrame::build(*link, body, {TAG_UNIT, TAG_BUILD}, frame);
}

bool PaymentManager::manageRequest(const std::string& request, std::string& output) {
    chargedNotConfirmed = false;
    try {
        charged = ChargedCard();
        logStep("(1) Parsing del messaggio ");
        const std::vector<std::string> fields = Utility::splitCSV(request, ';');
        if (fields.size() < REQUEST_FIELDS) {
            Log::Host::logError("Errore formato messaggio (INTERNAL ERROR)");
            output = buildKoCsv(KO, INTERNAL_ERROR);
            return false;
        }
        // An amount or text the terminal or a host would misread is refused the same way.
        const RequestCheck::Verdict verdict = RequestCheck::check(PAYMENT_HYBRID, request.c_str());
        if (verdict.refused()) {
            Log::Host::logError("Errore formato messaggio (INTERNAL ERROR): campo %d, %s",
                                verdict.field, verdict.reason);
            output = buildKoCsv(KO, INTERNAL_ERROR);
            return false;
        }
        Request r;
        r.ticket = fields[3];
        r.termId = fields[4];
        r.cardAmount = Utility::leadingInt32(fields[5]);
        r.secondAmount = Utility::leadingInt32(fields[6]);
        const int type = Utility::leadingInt32(fields[7]);
        r.type = Utility::getLibVersionVasFormat() + "|" +
                 (type == TYPE_UZIVOVERA_CODE ? std::string(TYPE_UZIVOVERA) : std::to_string(type));
        r.transactionId = fields[8];
        r.rfu1 = fields[9];
        r.rfu2 = fields[10];
        return converse(r, output);
    } catch (const std::exception& e) {
        Log::Host::logError("Exception generica nel flusso di pagamento ibrido: %s", e.what());
    } catch (...) {
        Log::Host::logError("Exception generica nel flusso di pagamento ibrido");
    }
    try {
        endOnException(output);
    } catch (...) {
        // Out of memory for the record: the flag still tells a charged card apart.
        output.clear();
    }
    return false;
}

void PaymentManager::endOnException(std::string& output) {
    if (chargedNotConfirmed) {
        reportNotConfirmed(output);
    } else {
        output = buildKoCsv(KO, GENERIC_ERROR);
    }
}

PaymentManager::Exchange PaymentManager::exchange(
    const Request& r, const std::string& kind, const std::string& text7, const std::string& text8,
    const std::string& text9, std::vector<std::string>& fields, std::string& output) {
    std::string frame;
    std::string answer;
    // A body that could not be enciphered fails the step like a failed exchange.
    if (!buildMessageVas(r.cardAmount, r.secondAmount, r.type, kind, text7, text8, text9, frame) ||
        !link->fullSendReceive(frame, answer)) {
        Log::Host::logError("Errore invio messaggio (%s) al server", kind.c_str());
        output = buildKoCsv(KO, TCP_ERROR);
        return Exchange::LinkFailed;
    }
    Log::Host::logInfo("%s %s Ricevuto dal VAS:\n%s", TAG_UNIT, TAG_MANAGE, answer.c_str());
    fields = Utility::splitCSV(answer, ';');
    if (fields.size() < ANSWER_FIELDS) {
        output = buildKoCsv(KO, INTERNAL_ERROR);
        return Exchange::ShortAnswer;
    }
    return Exchange::Answered;
}

void PaymentManager::markCharged(const Request& r, const std::string& cardAnswer,
                                 const std::string& hostReference) {
    chargedNotConfirmed = true;
    charged.receipt = receiptOf(cardAnswer);
    charged.ticket = r.ticket;
    charged.amount = std::to_string(r.cardAmount);
    // The terminal id: the answer's first field.
    charged.terminal = cardAnswer.substr(0, cardAnswer.find(';'));
    charged.hostReference = hostReference;
    charged.termId = r.termId;
}

void PaymentManager::reportNotConfirmed(std::string& output) {
    const ChargedCard& c = charged;
    Log::Host::logError(
        "%s %s %s: ticket %s importo %s terminale %s riferimento host %s (TermId cassa %s)",
        TAG_UNIT, TAG_MANAGE, MSG_ERR_CARTA_NON_CONFERMATA, c.ticket.c_str(), c.amount.c_str(),
        c.terminal.c_str(), c.hostReference.c_str(), c.termId.c_str());
    output = koRecord({KO, TCP_ERROR, MSG_ERR_CARTA_NON_CONFERMATA, asPart(c.receipt),
                       asPart(c.ticket), c.amount, asPart(c.terminal), asPart(c.hostReference)});
}

bool PaymentManager::converse(const Request& r, std::string& output) {
    logStep("(2) Costruzione del messaggio INIT");
    std::vector<std::string> init;
    if (exchange(r, KIND_INIT, r.rfu1, r.rfu2, r.transactionId, init, output) != Exchange::Answered)
        return false;
    logStep("(4) Parsing della risposta INIT");
    if (init[1] != OX) {
        Log::Host::logInfo("%s %s Ricevuto risposta non OX da Server Pelvoria (%s)", TAG_UNIT,
                           TAG_MANAGE, init[1].c_str());
        output = init[2];
        return false;
    }
    const std::vector<std::string> data = Utility::splitCSV(init[2], '$');
    if (data.size() < 2) {
        // No host reference to send back: a too-short answer.
        output = buildKoCsv(KO, INTERNAL_ERROR);
        return false;
    }
    const std::string& hostReference = data[1];
    logStep("(5) Pagamento sul POS");
    std::string posAnswer;
    if (!driver->manageOperation(r.cardAmount, 1, r.transactionId, posAnswer)) {
        Log::Host::logError("Errore invio messaggio al server");
        output = buildKoCsv(KO, POS_ERROR);
        return false;
    }
    if (approvedIn(posAnswer)) markCharged(r, posAnswer, hostReference);
    Log::Host::logInfo("%s %s Ricevuto dal POS:\n%s", TAG_UNIT, TAG_MANAGE, posAnswer.c_str());
    const std::vector<std::string> pos = Utility::splitCSV(posAnswer, ';');
    if (pos.size() < POS_FIELDS) {
        output = buildKoCsv(KO, INTERNAL_ERROR);
        return false;
    }
    std::string posText = posAnswer;
    for (char& c : posText) {
        if (c == ';') c = '?';
    }
    logStep("(7) Costruzione del messaggio PATCH");
    std::vector<std::string> patch;
    const Exchange sent =
        exchange(r, KIND_PATCH, pos[POS_OUTCOME], posText, hostReference, patch, output);
    // The card was charged and the host's decision is unknown (no answer, or one that cannot be
    // read): not a plain failure.
    const bool decided =
        sent == Exchange::Answered && (patch[ANSWER_OUTCOME] == OK || patch[ANSWER_OUTCOME] == KO);
    if (chargedNotConfirmed && !decided) {
        reportNotConfirmed(output);
        return false;
    }
    if (sent != Exchange::Answered) return false;
    logStep("(8) Parsing della risposta");
    output = patch[ANSWER_DATA];
    // The host has decided: from here on its answer is the outcome.
    chargedNotConfirmed = false;
    Log::Host::logDebug("%s %s Fine flusso OK", TAG_UNIT, TAG_MANAGE);
    return patch[ANSWER_OUTCOME] == OK;
}

}  // namespace Hybrid
