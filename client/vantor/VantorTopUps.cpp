// libvantor's top-ups and PIN sales: sale, advanced sale, inquiry, confirmation, cancellation.
#include "ClientRequest.h"
#include "VantorCall.h"
#include "VantorOperations.h"
#include "VantorRuntime.h"

using vantorlib::Call;
using vantorlib::ExchangeTexts;
using vantorlib::textOf;

namespace {

constexpr int kTicketSize = 11;

}  // namespace

int RichiestaPIN(const char* cassa, unsigned long numScontrino, const char* codRicarica,
                 long importo, char* ticket) {
    vantorlib::console("Ricevuto: %s,%lu,%s,%lu", textOf(cassa), numScontrino, textOf(codRicarica),
                       static_cast<unsigned long>(importo));
    logga("Richiesta PIN", 0);
    Call call;
    char drawn[kTicketSize];
    vantorlib::drawTicket(drawn, ticket);
    char product[vantorlib::kProductFieldSize] = {};
    const bool built =
        vantorlib::productField(vantorlib::RICH_PIN, codRicarica, product, sizeof product);
    call.accept(built &&
                client::formatRequest(call.request(), Call::requestSize(),
                                      "ECR;%.4s;%s;%s;%012lu;EUR;%08ld;%s;", textOf(cassa),
                                      vantorlib::RICH_PIN, drawn, numScontrino, importo, product));
    return call.exchange(ExchangeTexts{});
}

int RichiestaPinAdvanced(const char* cassa, unsigned long numScontrino, const char* codRicarica,
                         unsigned long importo, const char* CodiceFiscale, const char* RFU1,
                         const char* RFU2, const char* /*unused*/) {
    vantorlib::console("Ricevuto: %s,%lu,%s,%lu", textOf(cassa), numScontrino, textOf(codRicarica),
                       importo);
    logga("Richiesta PIN", 0);
    Call call;
    char drawn[kTicketSize];
    vantorlib::drawTicket(drawn, nullptr);
    char product[vantorlib::kProductFieldSize] = {};
    const bool built =
        vantorlib::productField(vantorlib::RICH_PIN_ADV, codRicarica, product, sizeof product);
    call.accept(built &&
                client::formatRequest(call.request(), Call::requestSize(),
                                      "ECR;%s;%s;%s;%lu;EUR;%lu;%s;%s;%s;%s;", textOf(cassa),
                                      vantorlib::RICH_PIN_ADV, drawn, numScontrino, importo,
                                      product, textOf(CodiceFiscale), textOf(RFU1), textOf(RFU2)));
    return call.exchange(ExchangeTexts{});
}

int InquiryPIN(const char* idPIN, const char* codRicarica, char* ticket) {
    vantorlib::console("Ricevuto: %s,%s", textOf(idPIN), textOf(codRicarica));
    logga("InquiryPIN", 0);
    Call call;
    char drawn[kTicketSize];
    vantorlib::drawTicket(drawn, ticket);
    char product[vantorlib::kProductFieldSize] = {};
    const bool built =
        vantorlib::productField(vantorlib::ENQUIRY_PIN, codRicarica, product, sizeof product);
    call.accept(built && client::formatRequest(
                             call.request(), Call::requestSize(), "ECR;%s;%s;%s;%s;EUR;%s;%s;%s;",
                             "", vantorlib::ENQUIRY_PIN, drawn, "", "", product, textOf(idPIN)));
    vantorlib::console("\nInvio:%s\n", call.request());
    return call.exchange(ExchangeTexts{});
}

int ConfermaRicarica(const char* cassa, unsigned long numScontrino, const char* IdOper,
                     const char* codRicarica, long importo) {
    logga("Conferma", 0);
    vantorlib::console("Ricevuto Conferma: %s,%lu,%s,%lu,%s", textOf(cassa), numScontrino,
                       textOf(codRicarica), static_cast<unsigned long>(importo), textOf(IdOper));
    Call call;
    char product[vantorlib::kProductFieldSize] = {};
    const bool built =
        vantorlib::productField(vantorlib::CONFERMA, codRicarica, product, sizeof product);
    call.accept(built && client::formatRequest(call.request(), Call::requestSize(),
                                               "ECR;%.4s;%s;%.20s;%012lu;EUR;%08ld;%s;",
                                               textOf(cassa), vantorlib::CONFERMA, textOf(IdOper),
                                               numScontrino, importo, product));
    ExchangeTexts texts;
    texts.failed = "Conferma: Invio dati non riuscito";
    texts.reportsSent = true;
    texts.reportsError = true;
    const int result = call.exchange(texts);
    if (result == vantorlib::kDone) logga("Fine conferma: esito OK", 0);
    return result;
}

int Annullo(const char* cassa, unsigned long numScontrino, const char* IdOper) {
    logga("Annullo", 0);
    Call call;
    call.accept(client::formatRequest(call.request(), Call::requestSize(),
                                      "ECR;%.4s;%s;%.20s;%012lu;", textOf(cassa),
                                      vantorlib::ANNULLO, textOf(IdOper), numScontrino));
    ExchangeTexts texts;
    texts.failed = "Annullo: Invio dati non riuscito";
    texts.reportsSent = true;
    texts.reportsError = true;
    return call.exchange(texts);
}
