// libvantor's queries: state, operation id and data, error code and text, receipt, outcome.
#include <cstdio>
#include <cstring>

#include "client/common/ClientRequest.h"
#include "client/common/ClientText.h"
#include "client/vantor/VantorCall.h"
#include "client/vantor/VantorOperations.h"
#include "client/vantor/VantorRuntime.h"

using client::FieldCopy;
using vantorlib::Call;
using vantorlib::ExchangeTexts;
using vantorlib::kDone;
using vantorlib::kFieldMissing;
using vantorlib::textOf;

namespace {

// Fields of a query answer.
constexpr int kDataField = 6;
constexpr int kSecondDataField = 7;
constexpr int kReceiptResultField = 4;
constexpr int kReceiptField = 5;

// Output sizes of the queries (bytes with the terminator).
constexpr int kIdOperSize = 21;
constexpr int kStateSize = 4;
constexpr int kErrorCodeSize = 8;
constexpr int kBillErrorCodeSize = 5;
constexpr int kErrorTextSize = 100;
constexpr int kReceiptSize = 5000;
constexpr int kTransCodeSize = 150;
constexpr int kBillDataSize = 1024;

// Outputs of the operation data, '|'-fields 2 to 17 of the data field.
constexpr int kDatiOutputs = 16;
constexpr int kFirstDatiField = 2;
constexpr int kRiga1Index = 8;
constexpr int kRiga1Size = 4001;
constexpr int kDatiSizes[kDatiOutputs] = {21,         25, 9,  12, 11, 6,  20, 41,
                                          kRiga1Size, 41, 41, 41, 41, 41, 15, 101};
// vantor keeps IdTransazione with up to 24 characters; the library returns its first 14.
constexpr int kIdTransazioneIndex = 14;

// The outcome text: vantor's record holds up to 44999 characters, each sent as two hexadecimal
// digits; the caller's output holds kOutcomeSize bytes, zeroed by the caller.
constexpr int kOutcomeSize = 45000;
constexpr int kAnswerHeadroom = 1024;
constexpr int kOutcomeAnswerSize = 2 * kOutcomeSize + kAnswerHeadroom;
constexpr char kFieldSeparator = ';';

// Result of one whole-field copy into a caller's output: a field longer than the output is
// never returned cut.
int copyResult(FieldCopy copy) {
    return copy == FieldCopy::Found ? kDone : kFieldMissing;
}

// Query operation whose request is "ECR;cassa;code;;": its data field goes into out and, when
// secondSize is not 0, the field after it into second (not read when the first is missing).
int fieldQuery(const char* operation, const char* cassa, const char* code, char* out, int outSize,
               char* second = nullptr, int secondSize = 0) {
    Call call(operation);
    call.accept(client::formatRequest(call.request(), call.requestCapacity(), "ECR;%.4s;%s;%s;",
                                      textOf(cassa), code, ""));
    const int result = call.exchange(ExchangeTexts{}, vantorlib::kResultField,
                                     secondSize == 0 ? kDataField : kSecondDataField);
    if (result != kDone) return result;
    const int first = copyResult(call.wholeField(kDataField, out, outSize));
    if (first != kDone || secondSize == 0) return first;
    return copyResult(call.wholeField(kSecondDataField, second, secondSize));
}

// Output i of the operation data: '|'-field i + 2 of work into it, whole, except IdTransazione,
// which is cut to its output as vantor's record is wider.
FieldCopy datiOutput(int i, const char* work, char* out, int size) {
    const int n = kFirstDatiField + i;
    if (i != kIdTransazioneIndex) return client::copyWholeField(n, work, out, size, '|');
    const int whole = static_cast<int>(std::strlen(work)) + 1;
    return client::getField(n, work, out, size, '|', whole) ? FieldCopy::Found : FieldCopy::Missing;
}

// Shared body of GetDatiOper and GetDatiOperBP: the data field split at '|' into the outputs,
// as far as its fields go; an output too short for its field gives kFieldMissing.
int datiOper(const char* operation, const char* code, const char* consoleFormat, const char* cassa,
             unsigned long numScontrino, const char* IdOper, char* const (&outputs)[kDatiOutputs],
             int riga1Size) {
    Call call(operation);
    const client::HeapText work(vantorlib::kWorkSize);
    call.accept(client::formatRequest(call.request(), call.requestCapacity(),
                                      "ECR;%.4s;%s;%.20s;%012lu;", textOf(cassa), code,
                                      textOf(IdOper), numScontrino));
    const int result =
        call.exchange(vantorlib::reportingTexts(nullptr), vantorlib::kResultField, kDataField);
    if (result != kDone) return result;
    if (!work) return vantorlib::kExchangeFailed;
    if (call.wholeField(kDataField, work.data(), static_cast<int>(work.size())) == FieldCopy::Cut)
        return kFieldMissing;
    vantorlib::console(consoleFormat, work.data());
    for (int i = 0; i < kDatiOutputs; ++i) {
        const int size = i == kRiga1Index ? riga1Size : kDatiSizes[i];
        if (outputs[i] == nullptr) break;
        const FieldCopy copy = datiOutput(i, work.data(), outputs[i], size);
        if (copy == FieldCopy::Missing) break;
        if (copy == FieldCopy::Cut) return kFieldMissing;
    }
    return kDone;
}

}  // namespace

int GetIdOperazione(const char* cassa, const char* ticket, char* IdOper) {
    logga("GetIdOperazione", 0);
    Call call("GetIdOperazione");
    call.accept(client::formatRequest(call.request(), call.requestCapacity(), "ECR;%.4s;%s;%.10s;",
                                      textOf(cassa), vantorlib::GET_IDOPER, textOf(ticket)));
    if (IdOper != nullptr) IdOper[0] = '\0';
    const int result = call.exchange(ExchangeTexts{}, vantorlib::kResultField, kDataField);
    if (result != kDone) return result;
    return copyResult(call.wholeField(kDataField, IdOper, kIdOperSize));
}

int GetDatiOper(const char* cassa, unsigned long numScontrino, const char* IdOper, char* IdPIN,
                char* PIN, char* ScadenzaPIN, char* dato4, char* importo, char* dato6,
                char* terminale, char* DescrizioneServizio, char* riga1, char* riga2, char* riga3,
                char* riga4, char* riga5, char* riga6, char* IdTransazione, char* msg_errore) {
    logga("GetDatiOper", 0);
    char* const outputs[kDatiOutputs] = {
        IdPIN, PIN,   ScadenzaPIN, dato4, importo, dato6, terminale,     DescrizioneServizio,
        riga1, riga2, riga3,       riga4, riga5,   riga6, IdTransazione, msg_errore};
    return datiOper("GetDatiOper", vantorlib::GET_DATIOPER, "\ndatiOper:%s", cassa, numScontrino,
                    IdOper, outputs, kRiga1Size);
}

int GetDatiOperBP(const char* cassa, unsigned long numScontrino, const char* IdOper, char* IdPIN,
                  char* PIN, char* ScadenzaPIN, char* dato4, char* importo, char* dato6,
                  char* terminale, char* DescrizioneServizio, char* riga1, char* riga2, char* riga3,
                  char* riga4, char* riga5, char* riga6, char* IdTransazione, char* msg_errore) {
    logga("GetDatiOperBP", 0);
    char* const outputs[kDatiOutputs] = {
        IdPIN, PIN,   ScadenzaPIN, dato4, importo, dato6, terminale,     DescrizioneServizio,
        riga1, riga2, riga3,       riga4, riga5,   riga6, IdTransazione, msg_errore};
    return datiOper("GetDatiOperBP", vantorlib::GET_DATIOPER_BP, "\n\ndatiOper:%s", cassa,
                    numScontrino, IdOper, outputs, vantorlib::kWorkSize);
}

int GetStatoRicarica(const char* cassa, char* stato) {
    logga("GetStatoRicarica", 0);
    return fieldQuery("GetStatoRicarica", cassa, vantorlib::GET_STATO, stato, kStateSize);
}

int GetStato(const char* cassa, char* stato) {
    logga("GetStato", 0);
    return GetStatoRicarica(cassa, stato);
}

int BolletteGetStato(const char* cassa, char* stato) {
    logga("BolletteGetStato", 0);
    return GetStatoRicarica(cassa, stato);
}

int GetNumErr(const char* cassa, char* numErr) {
    logga("GetNumErrore", 0);
    return fieldQuery("GetNumErr", cassa, vantorlib::GET_NUMERR, numErr, kErrorCodeSize);
}

int GetMsgErr(const char* cassa, char* msgErr) {
    logga("GetMsgErrore", 0);
    return fieldQuery("GetMsgErr", cassa, vantorlib::GET_MSGERR, msgErr, kErrorTextSize);
}

int BolletteGetMsgErr(const char* cassa, char* numErr, char* msgErr) {
    logga("BolletteGetMsgErr", 0);
    return fieldQuery("BolletteGetMsgErr", cassa, vantorlib::GET_BOLL_MSGERR, msgErr,
                      kErrorTextSize, numErr, kBillErrorCodeSize);
}

int BolletteGetScontrino(const char* cassa, char* scontrino) {
    logga("BolletteGetScontrino", 0);
    Call call("BolletteGetScontrino");
    call.accept(client::formatRequest(call.request(), call.requestCapacity(), "ECR;%.4s;%s;%s;",
                                      textOf(cassa), vantorlib::GET_BOLL_SCON, ""));
    const int result = call.exchange(ExchangeTexts{}, kReceiptResultField, kReceiptField);
    if (result != kDone) return result;
    return copyResult(call.wholeField(kReceiptField, scontrino, kReceiptSize));
}

int GetTransidOperation(char* transCode, char* datiBolletta) {
    logga("GetTransidOperation", 0);
    // No cash-register number: field 2 goes out empty.
    return fieldQuery("GetTransidOperation", nullptr, vantorlib::GET_BOLL_TRANSID, transCode,
                      kTransCodeSize, datiBolletta, kBillDataSize);
}

int GetMsgEsito(const char* cassa, char* esito) {
    logga("GetMsgEsito", 0);
    // The answer carries the whole outcome text in hexadecimal: twice its length.
    vantorlib::CallWithAnswer<kOutcomeAnswerSize> call("GetMsgEsito");
    call.accept(client::formatRequest(call.request(), call.requestCapacity(), "ECR;%.4s;%s;%s;%s;",
                                      textOf(cassa), vantorlib::GET_MSGESITO, "", ""));
    ExchangeTexts texts = vantorlib::reportingTexts("GetMsgEsito: Invio dati non riuscito");
    texts.logsAnswer = true;
    const int result = call.exchange(texts, vantorlib::kResultField, kDataField);
    if (result != kDone) return result;
    // A text that does not fit leaves esito as it was.
    if (!client::decodeHexField(kDataField, call.answer(), kFieldSeparator, esito,
                                kOutcomeSize - 1)) {
        vantorlib::logLine(1, "GetMsgEsito: esito oltre %d caratteri", kOutcomeSize - 1);
        return kFieldMissing;
    }
    logga("Fine GetMsgEsito: esito OK", 0);
    return kDone;
}
