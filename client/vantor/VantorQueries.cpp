// libvantor's queries: state, operation id and data, error code and text, receipt, outcome.
#include <cstddef>
#include <initializer_list>

#include "client/common/ClientRequest.h"
#include "client/common/ClientText.h"
#include "client/vantor/VantorCall.h"
#include "client/vantor/VantorOperations.h"
#include "client/vantor/VantorRuntime.h"
#include "wire/FieldLimits.h"

using client::FieldCopy;
using client::Output;
using vantorlib::Call;
using vantorlib::ExchangeTexts;
using vantorlib::kDone;
using vantorlib::kFieldMissing;
using vantorlib::textOf;

namespace {

// Fields of the receipt answer, whose result comes before its ticket field's place.
constexpr int kReceiptResultField = 4;
constexpr int kReceiptField = 5;

// Output size (bytes with the terminator) of a text of chars characters.
constexpr int sizeFor(std::size_t chars) {
    return static_cast<int>(chars) + 1;
}

// Output sizes of the queries.
constexpr int kIdOperSize = sizeFor(FieldLimits::kOperationIdChars);
constexpr int kStateSize = sizeFor(FieldLimits::kVantorStateChars);
constexpr int kErrorCodeSize = sizeFor(FieldLimits::kErrorCodeChars);
constexpr int kBillErrorCodeSize = sizeFor(FieldLimits::kBillErrorCodeChars);
constexpr int kErrorTextSize = sizeFor(FieldLimits::kErrorTextChars);
constexpr int kReceiptSize = sizeFor(FieldLimits::kBillReceiptChars);
constexpr int kTransCodeSize = sizeFor(FieldLimits::kTransactionCodeChars);
constexpr int kBillDataSize = sizeFor(FieldLimits::kBillDataChars);

// Outputs of the operation data, '|'-fields 2 to 17 of the data field.
constexpr int kDatiOutputs = static_cast<int>(FieldLimits::kOperationDataParts);
constexpr int kFirstDatiField = 2;
constexpr char kDatiSeparator = '|';
constexpr int kRiga1Index = 8;
constexpr int kRiga1Size = sizeFor(FieldLimits::kOperationDataChars[kRiga1Index]);
// vantor keeps IdTransazione with up to 24 characters; the library returns its first 14.
constexpr int kIdTransazioneIndex = 14;

// The outcome text: vantor's record holds up to kOutcomeChars characters, each sent as two
// hexadecimal digits; the caller's output holds kOutcomeSize bytes, zeroed by the caller.
constexpr int kOutcomeSize = sizeFor(FieldLimits::kOutcomeChars);
constexpr int kAnswerHeadroom = 1024;
constexpr int kOutcomeAnswerSize = 2 * kOutcomeSize + kAnswerHeadroom;
constexpr char kFieldSeparator = ';';

// Query operation whose request is "ECR;cassa;code;;": its data fields, from field 6 on, into
// outputs.
int fieldQuery(const char* operation, const char* cassa, const char* code,
               std::initializer_list<Output> outputs) {
    Call call(operation);
    call.accept(client::formatRequest(call.request(), call.requestCapacity(), "ECR;%.4s;%s;%s;",
                                      textOf(cassa), code, ""));
    return call.exchangeAndRead(ExchangeTexts{}, outputs);
}

// The outputs of the operation data that work fills: those before the first null output or
// the first '|'-field work does not hold. Returns how many.
int datiOutputs(const char* work, char* const (&callers)[kDatiOutputs], int riga1Size,
                Output (&outputs)[kDatiOutputs]) {
    int count = 0;
    for (; count < kDatiOutputs && callers[count] != nullptr; ++count) {
        const int n = kFirstDatiField + count;
        if (client::copyWholeField(n, work, nullptr, 0, kDatiSeparator) == FieldCopy::Missing)
            break;
        const int size =
            count == kRiga1Index ? riga1Size : sizeFor(FieldLimits::kOperationDataChars[count]);
        outputs[count] = {callers[count], size, count == kIdTransazioneIndex};
    }
    return count;
}

// Shared body of GetDatiOper and GetDatiOperBP: the data field split at '|' into the outputs,
// as far as its fields go; a field longer than its output gives kFieldMissing and leaves every
// output as it was.
int datiOper(const char* operation, const char* code, const char* consoleFormat, const char* cassa,
             unsigned long numScontrino, const char* IdOper, char* const (&callers)[kDatiOutputs],
             int riga1Size) {
    Call call(operation);
    const client::HeapText work(vantorlib::kWorkSize);
    call.accept(client::formatRequest(call.request(), call.requestCapacity(),
                                      "ECR;%.4s;%s;%.20s;%012lu;", textOf(cassa), code,
                                      textOf(IdOper), numScontrino));
    const int result = call.exchangeAndRead(vantorlib::reportingTexts(nullptr),
                                            {{work.data(), static_cast<int>(work.size())}});
    if (result != kDone) return result;
    if (!work) return vantorlib::kExchangeFailed;
    vantorlib::console(consoleFormat, work.data());
    Output outputs[kDatiOutputs] = {};
    const int count = datiOutputs(work.data(), callers, riga1Size, outputs);
    const FieldCopy copy = client::copyWholeFields(work.data(), kDatiSeparator, kFirstDatiField,
                                                   outputs, static_cast<std::size_t>(count));
    return copy == FieldCopy::Found ? kDone : kFieldMissing;
}

}  // namespace

int GetIdOperazione(const char* cassa, const char* ticket, char* IdOper) {
    logga("GetIdOperazione", 0);
    Call call("GetIdOperazione");
    call.accept(client::formatRequest(call.request(), call.requestCapacity(), "ECR;%.4s;%s;%.10s;",
                                      textOf(cassa), vantorlib::GET_IDOPER, textOf(ticket)));
    if (IdOper != nullptr) IdOper[0] = '\0';
    return call.exchangeAndRead(ExchangeTexts{}, {{IdOper, kIdOperSize}});
}

int GetDatiOper(const char* cassa, unsigned long numScontrino, const char* IdOper, char* IdPIN,
                char* PIN, char* ScadenzaPIN, char* dato4, char* importo, char* dato6,
                char* terminale, char* DescrizioneServizio, char* riga1, char* riga2, char* riga3,
                char* riga4, char* riga5, char* riga6, char* IdTransazione, char* msg_errore) {
    logga("GetDatiOper", 0);
    char* const callers[kDatiOutputs] = {
        IdPIN, PIN,   ScadenzaPIN, dato4, importo, dato6, terminale,     DescrizioneServizio,
        riga1, riga2, riga3,       riga4, riga5,   riga6, IdTransazione, msg_errore};
    return datiOper("GetDatiOper", vantorlib::GET_DATIOPER, "\ndatiOper:%s", cassa, numScontrino,
                    IdOper, callers, kRiga1Size);
}

int GetDatiOperBP(const char* cassa, unsigned long numScontrino, const char* IdOper, char* IdPIN,
                  char* PIN, char* ScadenzaPIN, char* dato4, char* importo, char* dato6,
                  char* terminale, char* DescrizioneServizio, char* riga1, char* riga2, char* riga3,
                  char* riga4, char* riga5, char* riga6, char* IdTransazione, char* msg_errore) {
    logga("GetDatiOperBP", 0);
    char* const callers[kDatiOutputs] = {
        IdPIN, PIN,   ScadenzaPIN, dato4, importo, dato6, terminale,     DescrizioneServizio,
        riga1, riga2, riga3,       riga4, riga5,   riga6, IdTransazione, msg_errore};
    return datiOper("GetDatiOperBP", vantorlib::GET_DATIOPER_BP, "\n\ndatiOper:%s", cassa,
                    numScontrino, IdOper, callers, vantorlib::kWorkSize);
}

int GetStatoRicarica(const char* cassa, char* stato) {
    logga("GetStatoRicarica", 0);
    return fieldQuery("GetStatoRicarica", cassa, vantorlib::GET_STATO, {{stato, kStateSize}});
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
    return fieldQuery("GetNumErr", cassa, vantorlib::GET_NUMERR, {{numErr, kErrorCodeSize}});
}

int GetMsgErr(const char* cassa, char* msgErr) {
    logga("GetMsgErrore", 0);
    return fieldQuery("GetMsgErr", cassa, vantorlib::GET_MSGERR, {{msgErr, kErrorTextSize}});
}

int BolletteGetMsgErr(const char* cassa, char* numErr, char* msgErr) {
    logga("BolletteGetMsgErr", 0);
    // The error text comes first in the answer, the code after it.
    return fieldQuery("BolletteGetMsgErr", cassa, vantorlib::GET_BOLL_MSGERR,
                      {{msgErr, kErrorTextSize}, {numErr, kBillErrorCodeSize}});
}

int BolletteGetScontrino(const char* cassa, char* scontrino) {
    logga("BolletteGetScontrino", 0);
    Call call("BolletteGetScontrino");
    call.accept(client::formatRequest(call.request(), call.requestCapacity(), "ECR;%.4s;%s;%s;",
                                      textOf(cassa), vantorlib::GET_BOLL_SCON, ""));
    return call.exchangeAndRead(ExchangeTexts{}, {{scontrino, kReceiptSize}}, kReceiptField,
                                kReceiptResultField);
}

int GetTransidOperation(char* transCode, char* datiBolletta) {
    logga("GetTransidOperation", 0);
    // No cash-register number: field 2 goes out empty.
    return fieldQuery("GetTransidOperation", nullptr, vantorlib::GET_BOLL_TRANSID,
                      {{transCode, kTransCodeSize}, {datiBolletta, kBillDataSize}});
}

int GetMsgEsito(const char* cassa, char* esito) {
    logga("GetMsgEsito", 0);
    // The answer carries the whole outcome text in hexadecimal: twice its length.
    vantorlib::CallWithAnswer<kOutcomeAnswerSize> call("GetMsgEsito");
    call.accept(client::formatRequest(call.request(), call.requestCapacity(), "ECR;%.4s;%s;%s;%s;",
                                      textOf(cassa), vantorlib::GET_MSGESITO, "", ""));
    ExchangeTexts texts = vantorlib::reportingTexts("GetMsgEsito: Invio dati non riuscito");
    texts.logsAnswer = true;
    // The data field is decoded below: the answer must only hold it.
    const int result = call.exchangeAndRead(texts, {{nullptr, 0}});
    if (result != kDone) return result;
    // A text that does not fit leaves esito as it was.
    if (!client::decodeHexField(vantorlib::kDataField, call.answer(), kFieldSeparator, esito,
                                kOutcomeSize - 1)) {
        vantorlib::logLine(1, "GetMsgEsito: esito oltre %d caratteri", kOutcomeSize - 1);
        return kFieldMissing;
    }
    logga("Fine GetMsgEsito: esito OK", 0);
    return kDone;
}
