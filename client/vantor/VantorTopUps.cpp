// libvantor's top-ups and PIN sales: sale, advanced sale, inquiry, confirmation, cancellation.
#include "client/common/ClientRequest.h"
#include "client/vantor/VantorCall.h"
#include "client/vantor/VantorOperations.h"
#include "client/vantor/VantorRuntime.h"

using vantorlib::Call;
using vantorlib::ExchangeTexts;
using vantorlib::textOf;

namespace {

constexpr int kTicketSize = 11;

// Ticket and product field of a top-up request.
struct TopUpFields {
    // Holds what drawRequestTicket writes, with room for its terminator.
    char ticket[kTicketSize] = {};
    char product[vantorlib::kProductFieldSize] = {};
    // Stays false until productField succeeds; each request then passes TooLong to accept instead
    // of formatting a request around an unbuilt product field.
    bool built = false;
};

// Draws the ticket (copied into callerTicket when given) and builds the product field.
void drawTicketAndProduct(TopUpFields& fields, const char* opCode, const char* codRicarica,
                          char* callerTicket) {
    // The ticket is drawn before any refusal check, so a caller's ticket buffer is filled even
    // when the sale is then refused and nothing is sent.
    client::drawRequestTicket(fields.ticket, callerTicket);
    fields.built =
        vantorlib::productField(opCode, codRicarica, fields.product, sizeof fields.product);
}

// A sale or confirmation the MU host would misread: a product code holding the '|' that the
// product field puts around it, or an amount outside its 8 digits. Refused (the call left
// unsent): true.
bool refusedSale(Call& call, const char* codRicarica, long long importo) {
    // Short-circuits: when the product code is refused, the amount is not checked.
    return !call.acceptsTexts(vantorlib::kBar, {codRicarica}) ||
           !call.acceptsAmount(importo, vantorlib::kEightDigitMax);
}

}  // namespace

int RichiestaPIN(const char* cassa, unsigned long numScontrino, const char* codRicarica,
                 long importo, char* ticket) {
    vantorlib::console("Ricevuto: %s,%lu,%s,%lu", textOf(cassa), numScontrino, textOf(codRicarica),
                       static_cast<unsigned long>(importo));
    logga("Richiesta PIN", 0);
    Call call("RichiestaPIN");
    TopUpFields fields;
    drawTicketAndProduct(fields, vantorlib::RICH_PIN, codRicarica, ticket);
    // A refused sale still returns through exchange, so the caller gets the same kind of result as
    // from a sent call.
    if (refusedSale(call, codRicarica, importo)) return call.exchange(ExchangeTexts{});
    // The cash register is cut to 4 characters, the receipt number is zero-padded to 12 digits and
    // the amount to 8, e.g. importo 1500 goes out as "00001500".
    call.accept(!fields.built
                    ? client::RequestBuild::TooLong
                    : client::formatRequest(call.request(), call.requestCapacity(),
                                            "ECR;%.4s;%s;%s;%012lu;EUR;%08ld;%s;", textOf(cassa),
                                            vantorlib::RICH_PIN, fields.ticket, numScontrino,
                                            importo, fields.product));
    return call.exchange(ExchangeTexts{});
}

int RichiestaPinAdvanced(const char* cassa, unsigned long numScontrino, const char* codRicarica,
                         unsigned long importo, const char* CodiceFiscale, const char* RFU1,
                         const char* RFU2, const char* /*unused*/) {
    vantorlib::console("Ricevuto: %s,%lu,%s,%lu", textOf(cassa), numScontrino, textOf(codRicarica),
                       importo);
    logga("Richiesta PIN", 0);
    Call call("RichiestaPinAdvanced");
    TopUpFields fields;
    // No caller buffer is given, so this sale's ticket stays inside the request.
    drawTicketAndProduct(fields, vantorlib::RICH_PIN_ADV, codRicarica, nullptr);
    // The unsigned amount is widened to long long, so a value beyond eight digits is refused
    // instead of turning negative.
    if (refusedSale(call, codRicarica, static_cast<long long>(importo)))
        return call.exchange(ExchangeTexts{});
    // Unlike RichiestaPIN, the cash register is not cut and both numbers go out unpadded.
    call.accept(!fields.built
                    ? client::RequestBuild::TooLong
                    : client::formatRequest(call.request(), call.requestCapacity(),
                                            "ECR;%s;%s;%s;%lu;EUR;%lu;%s;%s;%s;%s;", textOf(cassa),
                                            vantorlib::RICH_PIN_ADV, fields.ticket, numScontrino,
                                            importo, fields.product, textOf(CodiceFiscale),
                                            textOf(RFU1), textOf(RFU2)));
    return call.exchange(ExchangeTexts{});
}

int InquiryPIN(const char* idPIN, const char* codRicarica, char* ticket) {
    vantorlib::console("Ricevuto: %s,%s", textOf(idPIN), textOf(codRicarica));
    logga("InquiryPIN", 0);
    Call call("InquiryPIN");
    TopUpFields fields;
    drawTicketAndProduct(fields, vantorlib::ENQUIRY_PIN, codRicarica, ticket);
    // An inquiry carries no amount, so only the product code is checked.
    if (!call.acceptsTexts(vantorlib::kBar, {codRicarica})) {
        return call.exchange(ExchangeTexts{});
    }
    // The cash-register, receipt-number and amount fields go out empty; the PIN id is the last
    // field.
    call.accept(!fields.built ? client::RequestBuild::TooLong
                              : client::formatRequest(call.request(), call.requestCapacity(),
                                                      "ECR;%s;%s;%s;%s;EUR;%s;%s;%s;", "",
                                                      vantorlib::ENQUIRY_PIN, fields.ticket, "", "",
                                                      fields.product, textOf(idPIN)));
    vantorlib::console("\nInvio:%s\n", call.request());
    return call.exchange(ExchangeTexts{});
}

int ConfermaRicarica(const char* cassa, unsigned long numScontrino, const char* IdOper,
                     const char* codRicarica, long importo) {
    logga("Conferma", 0);
    vantorlib::console("Ricevuto Conferma: %s,%lu,%s,%lu,%s", textOf(cassa), numScontrino,
                       textOf(codRicarica), static_cast<unsigned long>(importo), textOf(IdOper));
    Call call("ConfermaRicarica");
    const ExchangeTexts texts = vantorlib::reportingTexts("Conferma: Invio dati non riuscito");
    // The check comes before the product field is built, so a refused confirmation builds nothing.
    if (refusedSale(call, codRicarica, importo)) return call.exchange(texts);
    char product[vantorlib::kProductFieldSize] = {};
    const bool built =
        vantorlib::productField(vantorlib::CONFERMA, codRicarica, product, sizeof product);
    call.accept(!built ? client::RequestBuild::TooLong
                       : client::formatRequest(call.request(), call.requestCapacity(),
                                               "ECR;%.4s;%s;%.20s;%012lu;EUR;%08ld;%s;",
                                               textOf(cassa), vantorlib::CONFERMA, textOf(IdOper),
                                               numScontrino, importo, product));
    const int result = call.exchange(texts);
    // Only a completed exchange writes the closing log line; every other result is returned
    // without one.
    if (result == vantorlib::kDone) logga("Fine conferma: esito OK", 0);
    return result;
}

int Annullo(const char* cassa, unsigned long numScontrino, const char* IdOper) {
    logga("Annullo", 0);
    Call call("Annullo");
    // A cancellation carries no product code or amount, so no field is checked before the request
    // is built.
    call.accept(client::formatRequest(call.request(), call.requestCapacity(),
                                      "ECR;%.4s;%s;%.20s;%012lu;", textOf(cassa),
                                      vantorlib::ANNULLO, textOf(IdOper), numScontrino));
    return call.exchange(vantorlib::reportingTexts("Annullo: Invio dati non riuscito"));
}
