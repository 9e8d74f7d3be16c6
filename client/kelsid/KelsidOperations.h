// libkelsid's operations under their plain names: card payments on kelsid and the meal-voucher
// closing on vantor.
#pragma once

#include "client/common/ClientExport.h"

// Every operation returns 0 when the server accepted the request (or answered without a result
// field), 1009 when nothing was exchanged or the request was not sent, 1010 when a query's answer
// lacks a field it needs, otherwise the server's result (1008: the state does not allow it; 1012:
// another ticket). A drawn ticket is written into the caller's ticket buffer (ten characters, no
// terminator, 11 bytes zeroed by the caller) before the exchange. A null text reads as empty; a
// null output is never written. Output sizes (bytes) stand with each parameter.
extern "C" {

// Card payments on kelsid, their confirmation, reversal, cancellation and reprints.
PELVORIA_CLIENT_EXPORT int Pagamento(int numScontrino, int cassa, long importo, int unused,
                                     char* ticket);
PELVORIA_CLIENT_EXPORT int PagamentoPlus(int numScontrino, int cassa, long importo, int unused,
                                         char* ticket, const char* transIdent);
PELVORIA_CLIENT_EXPORT int Conferma(int numScontrino, int cassa, const char* ticket);
PELVORIA_CLIENT_EXPORT int Storno(int numScontrino, int cassa, const char* ticket, int unused);
PELVORIA_CLIENT_EXPORT int StornoPlus(int numScontrino, int cassa, const char* ticket, int unused,
                                      const char* transIdent);
PELVORIA_CLIENT_EXPORT int Annulla(int cassa, const char* ticket);
PELVORIA_CLIENT_EXPORT int RiStampaScontrino(const char* ticket);
PELVORIA_CLIENT_EXPORT int RiStampaScontrinoBPE(const char* ticket);

// Queries of the running card operation.
PELVORIA_CLIENT_EXPORT int GetStato(int cassa, const char* ticket, char* stato /* 8 */);
PELVORIA_CLIENT_EXPORT int GetNumErrore(int cassa, const char* ticket, char* numErr /* 8 */);
PELVORIA_CLIENT_EXPORT int GetMsgErrore(int cassa, const char* ticket, char* msgErr /* 8 */);
PELVORIA_CLIENT_EXPORT int GetScontrino(int cassa, const char* ticket, char* scontrino /* 7999 */);
PELVORIA_CLIENT_EXPORT int GetScontrinoDatiAgg(int cassa, const char* ticket,
                                               char* scontrino /* 7999 */, char* datiAgg /* 150 */);

// Requests without a ticket field: their result is answer field 4.
PELVORIA_CLIENT_EXPORT int RichiestaTotali(int cassa, const char* codice, unsigned char flag);
PELVORIA_CLIENT_EXPORT int Chiusura(int numero, int cassa);
PELVORIA_CLIENT_EXPORT int Apertura(int cassa);
PELVORIA_CLIENT_EXPORT int Riallineamento(int cassa);
PELVORIA_CLIENT_EXPORT int RiallineaChiave(int cassa, const char* codice);
PELVORIA_CLIENT_EXPORT int GetABI(int cassa);

// Meal and celiac-diet vouchers on the terminal. PaymentCeliachia turns every ';' of the
// caller's product-code list into '$' in place, so that the list travels as one field.
PELVORIA_CLIENT_EXPORT int PaymentBPE(long importo, const char* datiAgg, char* ticket);
PELVORIA_CLIENT_EXPORT int VoidBPE(long importo, const char* datiAgg, char* ticket);
PELVORIA_CLIENT_EXPORT int BalanceBPE(char* ticket);
PELVORIA_CLIENT_EXPORT int PaymentCeliachia(long importo, const char* numScontrino,
                                            const char* datiAgg, char* listaEan,
                                            const char* riservato, char* ticket);

// Fidelity, advanced (wallet) and PagoPA payments.
PELVORIA_CLIENT_EXPORT int PagamentoDTP(long importo, const char* transId, const char* carta,
                                        const char* descrizione, char* ticket);
PELVORIA_CLIENT_EXPORT int PagamentoADV(int tipo, long importo, const char* carta, const char* RFU1,
                                        const char* RFU2, char* ticket);
PELVORIA_CLIENT_EXPORT int StornoADV(int tipo, long importo, const char* carta, const char* RFU2,
                                     const char* extra, const char* RFU1, char* ticket);
PELVORIA_CLIENT_EXPORT int PagamentoADVGetResult(int tipo, long importo, const char* RFU1,
                                                 const char* RFU2, const char* idPagamento,
                                                 char* ticket);
PELVORIA_CLIENT_EXPORT int PagoPaMod3(char modo, const char* testoA, const char* testoB,
                                      const char* testoC, long importo, const char* testoD,
                                      const char* testoE, char* ticket);

// The meal-voucher closing, totals and the celiac reversal on vantor (port 30101).
PELVORIA_CLIENT_EXPORT int ChiusuraBPE(char* ticket);
PELVORIA_CLIENT_EXPORT int TotaliBPE(char* ticket);
PELVORIA_CLIENT_EXPORT int StornoCeliachia(const char* transId, const char* dati);
PELVORIA_CLIENT_EXPORT int GetStatoChiBPE(const char* cassa, const char* unused,
                                          char* stato /* 4 */);
// Appends the receipt of vantor's operation (at most 2000 characters) to the caller's text,
// which is terminated and has room for them.
PELVORIA_CLIENT_EXPORT int GetScontrinoChiBPE(int unused, const char* unusedTicket,
                                              char* scontrino);

// Replaces in place every occurrence of from by to in a text shorter than 2000 characters:
// 1 done, 0 text unchanged (too long, a result of 2000 characters or more, an empty from).
PELVORIA_CLIENT_EXPORT int PelReplace(char* text, const char* from, const char* to);
}
