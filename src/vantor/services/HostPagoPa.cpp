// Branch of PagoPA notices: presenting a notice (60, "INIT"), confirming its payment (61,
// "PATCH") and asking its state (62, "STATE") on the VAS host with the gift key set, and paying
// a notice by card on the PIN pad (63) through the PIN pad driver.
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "base/BoundedCopy.h"
#include "base/FieldCsv.h"
#include "base/ScopedLock.h"
#include "base/UtilityText.h"
#include "config/IniFlat.h"
#include "log/HostLogger.h"
#include "vantor/pos/PosManager.h"
#include "vantor/pos/PosOperation.h"
#include "vantor/setup/VantorConstants.h"
#include "vantor/setup/VantorState.h"
#include "vantor/worker/HostOutcome.h"
#include "vantor/worker/PagoPa.h"
#include "vantor/worker/host_thread.h"

namespace {

// Runs PagoPA requests, which arrive as ';'-separated texts whose field 3 picks the operation. For
// 60, 61 and 62, operazionePagoPa hands operazioneHost four phases. They copy request fields into
// DatiOper and pagoPaTexts, connect, build and exchange a message encrypted with the gift keys,
// and read the answer's outcome field into the record, error code and state. Code 63 skips that
// sequence: the request goes to a PIN pad manager, and the driver's answer is turned into a
// published outcome. DatiOper is guarded by DatiOper_mutex, which the builder, the answer copy and
// the PIN pad record writes take.
constexpr char TAG_UNIT[] = "[pagoPa]";
constexpr char TAG_REQUEST[] = "[opRichiestaPA]";
constexpr char TAG_BUILD[] = "[BuildMsgRequestPagoPa]";
constexpr char TAG_POS[] = "[host_pagamentoPosPa]";
// Appended to the library version to form the list field: a version text V gives "V|PAGOPA".
constexpr char LIST_SUFFIX[] = "|PAGOPA";
// Buffer size of an operation code; fieldText is given kCodeSize - 1 as width, so codes are
// compared on 2 characters.
constexpr std::size_t kCodeSize = 3;
constexpr std::size_t kTicketWidth = 10;
constexpr std::size_t kTextWidth = 149;
constexpr std::size_t kAmountWidth = 9;
// One less than HostOutcome's field size, because fieldText adds the terminator itself.
constexpr std::size_t kOutcomeWidth = HostOutcome::kFieldSize - 1;
constexpr std::size_t kMessageWidth = 148;
// Answer field that holds "outcome$message"; see esitoPagoPa.
constexpr int kOutcomeField = 5;

// The names of one of the three VAS operations.
struct Operation {
    const char* code;
    const char* name;  // in log lines
    const char* kind;  // message kind
    const char* closeLine;
};
// Only the three host operations are listed, so operationOf returns nullptr for 63 and for any
// other code.
constexpr Operation kOperations[] = {
    {PAGAMENTO_PA, "PAGAMENTO_PA", "INIT", "PAGAMENTO_PA Close Socket ErrCode:%d ErrDesc:%s"},
    {CONFIRMATION_PA, "CONFIRMATION_PA", "PATCH",
     "CONFIRMATION_PA Close Socket ErrCode:%d ErrDesc:%s"},
    {VERIFICA_STATO_PA, "VERIFICA_STATO_PA", "STATE",
     "VERIFICA_STATO_PA Close Socket ErrCode:%d ErrDesc:%s"},
};

// Linear search by exact string match; returns nullptr for any code not in kOperations.
const Operation* operationOf(const char* code) {
    for (const Operation& op : kOperations) {
        if (std::strcmp(op.code, code) == 0) return &op;
    }
    return nullptr;
}

// Field n of text (from 1), at most width characters, over the whole text.
std::string fieldText(const char* text, int n, std::size_t width, char sep = ';') {
    // width + 1 zero bytes leave room for the terminator, so the returned string stops at the
    // first NUL inside the buffer.
    std::vector<char> buffer(width + 1, '\0');
    getFieldCSV_unbounded(n, text, -1, buffer.data(), static_cast<int>(buffer.size()), sep);
    return buffer.data();
}

}  // namespace

void HostThread::ramoPagoPa(const char* request) {
    // With width 2, a field 3 of "601" is compared as "60". A code that matches none of the four
    // branches is ignored here.
    const std::string code = fieldText(request, 3, kCodeSize - 1);
    if (code == PAGAMENTO_POSPA) {
        host_pagamentoPosPa(request, &DatiOper, &DatiOper_mutex);
    } else if (code == PAGAMENTO_PA) {
        host_verifyPagamentoPa(request, &DatiOper, &DatiOper_mutex);
    } else if (code == CONFIRMATION_PA) {
        host_confirmPagamentoPa(request, &DatiOper, &DatiOper_mutex);
    } else if (code == VERIFICA_STATO_PA) {
        host_verificaStatoPa(request, &DatiOper, &DatiOper_mutex);
    }
}

// The record and mutex arguments are unused; operazionePagoPa works on the DatiOper member
// directly.
void HostThread::host_verifyPagamentoPa(const char* request, DatiOperazione*, pthread_mutex_t*) {
    operazionePagoPa(request, PAGAMENTO_PA);
}

void HostThread::host_confirmPagamentoPa(const char* request, DatiOperazione*, pthread_mutex_t*) {
    operazionePagoPa(request, CONFIRMATION_PA);
}

void HostThread::host_verificaStatoPa(const char* request, DatiOperazione*, pthread_mutex_t*) {
    operazionePagoPa(request, VERIFICA_STATO_PA);
}

void HostThread::operazionePagoPa(const char* request, const char* code) {
    const Operation* op = operationOf(code);
    if (op == nullptr) return;
    // Member-function pointers for the four phases, plus the operation's printf-style close-line
    // format, which takes an error code and a description.
    const FasiOperazione fasi = {&HostThread::copiaCampiPagoPa, &HostThread::connettiPagoPa,
                                 &HostThread::richiestaPagoPa, &HostThread::esitoPagoPa,
                                 op->closeLine};
    operazioneHost(request, code, fasi);
}

// Called under DatiOper_mutex on the cleared record.
void HostThread::copiaCampiPagoPa(const char* request, const char* code) {
    // The ticket is request field 4, cut at 10 characters.
    copyText(DatiOper.ticket, sizeof DatiOper.ticket, fieldText(request, 4, kTicketWidth).c_str());
    // The list field is the VAS library version plus "|PAGOPA"; BuildMsgRequestPagoPa reads it
    // back from DatiOper.lista.
    const std::string list = Utility::getLibVersionVasFormat() + LIST_SUFFIX;
    copyText(DatiOper.lista, sizeof DatiOper.lista, list.c_str());
    auto f = [request](int n) { return fieldText(request, n, kTextWidth); };
    PagoPaTexts& t = pagoPaTexts;
    // pagoPaTexts is reset first, so texts and amount from an earlier operation cannot carry into
    // a 61 or 62. Those two leave text3to7 and amount at their defaults.
    t = PagoPaTexts();
    if (std::strcmp(code, PAGAMENTO_PA) == 0) {
        // Code 60: request fields 5-9 fill text3to7, field 10 gives the amount from its leading
        // digits (at most 9 characters), and fields 11 and 12 start text9to13.
        t.text3to7 = {f(5), f(6), f(7), f(8), f(9)};
        t.amount = Utility::leadingInt32(fieldText(request, 10, kAmountWidth));
        t.text9to13 = {f(11), f(12), "", "", ""};
    } else if (std::strcmp(code, CONFIRMATION_PA) == 0) {
        // Code 61 takes request fields 8, 9, 5, 7 and 6 in that order; the final else covers 62
        // with 8, 9, 5 and two empty texts.
        t.text9to13 = {f(8), f(9), f(5), f(7), f(6)};
    } else {
        t.text9to13 = {f(8), f(9), f(5), "", ""};
    }
}

int HostThread::connettiPagoPa(const char* code) {
    my_unique_ptr_array<char> failure;
    // Returns 1 as soon as the connection succeeds, leaving hostAnswer untouched.
    if (ConnettiHostBP_dynamic(0, tcp_tmo, code, &failure)) return 1;
    // On failure hostAnswer is cleared, then holds the connection's error text if one came back,
    // or stays empty.
    std::memset(hostAnswer, 0, sizeof hostAnswer);
    if (failure.get() != nullptr) copyText(hostAnswer, sizeof hostAnswer, failure.get());
    return 0;
}

int HostThread::richiestaPagoPa(const char* code) {
    return opRichiestaPA(code, pagoPaTexts, hostAnswer, sizeof hostAnswer);
}

int HostThread::opRichiestaPA(const char* code, const PagoPaTexts& texts, char* answer,
                              std::size_t answerSize) {
    // Set before the build, so the failure path below also returns with the state TRAN_IN_CORSO.
    setSTATO(TRAN_IN_CORSO);
    const Operation* op = operationOf(code);
    std::vector<char> frame(kFrameSize, '\0');
    int built = 0;
    if (op != nullptr) {
        Log::Host::logInfo("%s %s Starting Building Message %s", TAG_UNIT, TAG_REQUEST, op->name);
        // The lock covers the build because BuildMsgRequestPagoPa reads DatiOper.lista.
        ScopedLock lock(&DatiOper_mutex);
        built = BuildMsgRequestPagoPa(texts.amount, keySetGift().rupp, DatiOper.lista, op->kind,
                                      texts, frame.data(), frame.size());
    }
    const KeySet keys = keySetGift();
    // An unknown code and a failed encryption both end here: the answer gets the TCP communication
    // error text, and 0 is returned without sending.
    if (!built) {
        compilaMsgErrore(MSG_ERR_COM_TCP, answer, answerSize);
        setNumErr(TRN_KO_ERR_COM_TCP);
        return 0;
    }
    // The answer is received into an array sized to its announced length, and its field 3 is
    // deciphered whole: an outcome with a long receipt is no failure of the exchange.
    my_unique_ptr_array<char> received;
    unsigned announced = 0;
    const int result =
        inviaRicevi_dynamic(frame.data(), static_cast<unsigned>(std::strlen(frame.data())),
                            &received, &announced, 0, 0, tcp_rcvtmo, keys.merchant.c_str());
    Verifica verifica;
    verifica.functionTag = TAG_REQUEST;
    verifica.wording = Verifica::Wording::PagoPa;
    verifica.wholeBody = true;
    char empty[1] = {0};
    // With no received array, the checker gets a one-byte empty string instead of a null pointer.
    char* text = received.get() != nullptr ? received.get() : empty;
    return controllaRisposta(result, text, announced, frame.data(), keys, answer, answerSize,
                             verifica);
}

int HostThread::BuildMsgRequestPagoPa(long amount, const std::string& rupp, const std::string& list,
                                      const char* kind, const PagoPaTexts& t, char* output,
                                      std::size_t outputSize) {
    // The body's 16 fields, in order: rupp, kind, "1", list, text3to7[0..3], the amount in
    // decimal, text3to7[4], text9to13[0..4] and the date-time. For a 60 with amount 1250, the
    // ninth field is "1250".
    std::vector<std::string> fields = {rupp, kind, "1", list};
    fields.insert(fields.end(), t.text3to7.begin(), t.text3to7.begin() + 4);
    fields.push_back(Pos::formatLong("%ld", amount));
    fields.push_back(t.text3to7[4]);
    fields.insert(fields.end(), t.text9to13.begin(), t.text9to13.end());
    fields.push_back(Utility::getDateTime());
    // One more ';' is appended after buildCsv's text.
    const std::string body = Utility::buildCsv(';', fields) + ";";
    Log::Host::logInfo("%s %s Message for Gift Card Server [PlainText]: %s", TAG_UNIT, TAG_BUILD,
                       body.c_str());
    // accodaFrame encrypts with the gift key set into output. On failure nothing is logged as
    // ciphertext, and the 0 makes opRichiestaPA report a communication error.
    if (!accodaFrame(body.c_str(), keySetGift(), output, outputSize)) {
        Log::Host::logError("Errore Cifratura Messaggio");
        return 0;
    }
    Log::Host::logInfo("%s %s Message for Gift Card Server [CipherText]: %s", TAG_UNIT, TAG_BUILD,
                       output);
    return 1;
}

int HostThread::ElabDatiRispPA(const char* code, const char* text, DatiOperazione* record) {
    // Codes outside the three operations and 63 are left alone. The result is 1 on every path, so
    // a skipped copy looks the same as a done one.
    if (operationOf(code) == nullptr && std::strcmp(code, PAGAMENTO_POSPA) != 0) return 1;
    ScopedLock lock(&DatiOper_mutex);
    // MsgEsito is zeroed first, so no tail of a longer earlier text stays behind a shorter one.
    std::memset(record->MsgEsito, 0, sizeof record->MsgEsito);
    copyText(record->MsgEsito, sizeof record->MsgEsito, text);
    return 1;
}

// The outcome of 60, 61 and 62: record texts and error code first, the final state last.
void HostThread::esitoPagoPa(const char* code) {
    const Operation* op = operationOf(code);
    // Answer field 5, up to what MsgEsito can hold, is split on '$'. For example, "X$Done" gives
    // outcome "X" and message "Done".
    const std::string outcomeField =
        fieldText(hostAnswer, kOutcomeField, sizeof DatiOper.MsgEsito - 1);
    const std::string outcome = fieldText(outcomeField.c_str(), 1, kOutcomeWidth, '$');
    const std::string message = fieldText(outcomeField.c_str(), 2, kMessageWidth, '$');
    const HostOutcome::Kind kind = HostOutcome::classify(outcome.c_str());
    // op is used without a null check. That holds for the codes operazionePagoPa passes in, since
    // it returns early when operationOf finds none.
    Log::Host::logInfo("%s %s Esito:%s", TAG_UNIT, op->name, outcome.c_str());
    const bool initial = std::strcmp(code, PAGAMENTO_PA) == 0;
    const bool state = std::strcmp(code, VERIFICA_STATO_PA) == 0;
    // Ok and Ox both count as success. The whole outcome field goes into MsgEsito and the error
    // code is cleared. A 60 then waits for confirmation (ATT_CONF), while 61 and 62 end
    // CONFERMATO.
    if (kind == HostOutcome::Kind::Ok || kind == HostOutcome::Kind::Ox) {
        Log::Host::logInfo("%s %s Risposta OK per %s", TAG_UNIT, op->name, op->name);
        ElabDatiRispPA(code, outcomeField.c_str(), &DatiOper);
        setNumErr(TRN_KO_TRAN_NOERR);
        setSTATO(initial ? ATT_CONF : CONFERMATO);
        return;
    }
    const char* label = initial ? "Esito" : "Risposta";
    // A Ko hands publish the raw outcome field, the host's message for 60 only, and the host KO
    // code.
    if (kind == HostOutcome::Kind::Ko) {
        Log::Host::logWarn("%s KO per %s", label, op->name);
        PagoPa::publish(
            {outcomeField.c_str(), initial ? message.c_str() : nullptr, TRN_KO_KO_HOST, TRN_KO},
            &DatiOper);
        return;
    }
    // Every kind other than Ok, Ox and Ko reaches this point. Rsko and Ecko get their own message
    // and log name; any other kind is logged as KOKO with the generic message.
    const char* koMessage = kind == HostOutcome::Kind::Rsko   ? TRN_KO_KO_RS
                            : kind == HostOutcome::Kind::Ecko ? MSG_ERR_MANC_CONN_SVR
                                                              : MSG_ERR_GENERIC;
    const char* name = kind == HostOutcome::Kind::Rsko   ? "RSKO"
                       : kind == HostOutcome::Kind::Ecko ? "ECKO"
                                                         : "KOKO";
    Log::Host::logWarn("%s %s per %s", label, name, op->name);
    const char* errorCode = kind == HostOutcome::Kind::Rsko ? TRN_KO_KO_RS : TRN_KO_KO_HOST;
    if (state) {
        // 62 keeps the exchange's error code unless the host answered RSKO.
        PagoPa::publish(
            {nullptr, nullptr, kind == HostOutcome::Kind::Rsko ? TRN_KO_KO_RS : nullptr, TRN_KO},
            &DatiOper);
        return;
    }
    // 60 and 61 publish a KO record built from the code and the chosen message, with TRN_KO_KO_RS
    // for Rsko and TRN_KO_KO_HOST otherwise.
    const std::string record = PagoPa::buildMsgEsitoKO(code, koMessage);
    PagoPa::publish({record.c_str(), koMessage, errorCode, TRN_KO}, &DatiOper);
}

void HostThread::host_pagamentoPosPa(const char* request, DatiOperazione* record,
                                     pthread_mutex_t* recordMutex) {
    Log::Host::logInfo("%s %s Started", TAG_UNIT, TAG_POS);
    {
        ScopedLock lock(recordMutex);
        // The whole record is cleared under its mutex before the ticket (field 4, at most 10
        // characters) is written, so nothing from an earlier operation survives.
        std::memset(record, 0, sizeof *record);
        copyText(record->ticket, sizeof record->ticket,
                 fieldText(request, 4, kTicketWidth).c_str());
    }
    // Request fields 5 to 9 are the amount (leading digits of up to 9 characters), then paymentId,
    // idTransaction and the two RFU texts, each at most 149 characters.
    const long amount = Utility::leadingInt32(fieldText(request, 5, kAmountWidth));
    const std::string paymentId = fieldText(request, 6, kTextWidth);
    const std::string idTransaction = fieldText(request, 7, kTextWidth);
    const std::string rfu1 = fieldText(request, 8, kTextWidth);
    const std::string rfu2 = fieldText(request, 9, kTextWidth);
    Log::Host::logInfo("%s %s TICKET=%s", TAG_UNIT, TAG_POS, record->ticket);
    Log::Host::logInfo("%s %s Amount=%d", TAG_UNIT, TAG_POS, static_cast<int>(amount));
    Log::Host::logInfo("%s %s paymentId=%s", TAG_UNIT, TAG_POS, paymentId.c_str());
    Log::Host::logInfo("%s %s IdTransaction=%s", TAG_UNIT, TAG_POS, idTransaction.c_str());
    Log::Host::logInfo("%s %s RFU1=%s", TAG_UNIT, TAG_POS, rfu1.c_str());
    Log::Host::logInfo("%s %s RFU2=%s", TAG_UNIT, TAG_POS, rfu2.c_str());
    // A refused request stops here, before the state changes and before any PIN pad manager is
    // created.
    if (richiestaRifiutata(request, PAGAMENTO_POSPA)) return;
    const std::string data =
        PagoPa::getDatiAggiuntiviPagamentoPOSPA(paymentId, idTransaction, rfu1, rfu2);
    setSTATO(TRAN_IN_CORSO);
    std::string answer;
    // Starts as the internal KO code and is replaced only when manageOperation returns normally,
    // so an exception keeps it.
    std::string driverCode = TRN_KO_KO_INTERNO;
    try {
        Pos::Manager manager(Pos::TipoOperazione::PAGAMENTO_POSPA, new Pos::Comunicator());
        // The cash register reads 103 until the record holds the outcome.
        manager.setPublishState(false);
        manager.manageOperation(amount, 0, data, answer);
        driverCode = manager.errorCode();
    } catch (const std::exception& e) {
        Log::Host::logError("%s %s PIN pad non disponibile: %s", TAG_UNIT, TAG_POS, e.what());
    }
    Log::Host::logInfo("%s %s Risposta finale pos:\n%s", TAG_UNIT, TAG_POS, answer.c_str());
    // The driver's answer is kept two ways: split on ';' to get its first two fields, and with
    // every ';' turned into '$', the separator the outcome field uses. For example, "A;B;C" gives
    // parts A and B and the text "A$B$C".
    const std::vector<std::string> parts = Utility::splitCSV(answer, ';');
    std::string withDollar = answer;
    for (char& c : withDollar) {
        if (c == ';') c = '$';
    }
    // Fewer than two fields, or a false return from ElabDatiRispPA_v2, falls through to the
    // generic KO below.
    if (parts.size() >= 2 &&
        PagoPa::ElabDatiRispPA_v2(PAGAMENTO_POSPA, parts[0], parts[1], withDollar, record))
        return;
    // No outcome to read: the driver's error code (a run that never started: "010").
    const std::string koRecord = PagoPa::koRecord(MSG_ERR_GENERIC);
    // An empty driver code is replaced by the internal KO code, so the published error code is
    // never empty.
    PagoPa::publish({koRecord.c_str(), MSG_ERR_GENERIC,
                     driverCode.empty() ? TRN_KO_KO_INTERNO : driverCode.c_str(), TRN_KO},
                    record);
}
