// libvantor's operations of top-ups, PIN sales and queries, under their plain names.
#pragma once

#include "client/common/ClientExport.h"

extern "C" {

// Top-ups and PIN sales: 0 when vantor accepted the request, 1009 when nothing was exchanged,
// otherwise vantor's result (1008: the state does not allow it). A returned ticket is written
// as ten characters without terminator before the exchange.
PELVORIA_CLIENT_EXPORT int RichiestaPIN(const char* cassa, unsigned long numScontrino,
                                        const char* codRicarica, long importo, char* ticket);
PELVORIA_CLIENT_EXPORT int RichiestaPinAdvanced(const char* cassa, unsigned long numScontrino,
                                                const char* codRicarica, unsigned long importo,
                                                const char* CodiceFiscale, const char* RFU1,
                                                const char* RFU2, const char* unused);
PELVORIA_CLIENT_EXPORT int InquiryPIN(const char* idPIN, const char* codRicarica, char* ticket);
PELVORIA_CLIENT_EXPORT int ConfermaRicarica(const char* cassa, unsigned long numScontrino,
                                            const char* IdOper, const char* codRicarica,
                                            long importo);
PELVORIA_CLIENT_EXPORT int Annullo(const char* cassa, unsigned long numScontrino,
                                   const char* IdOper);

// Queries: as above, and 1010 when the answer lacks a field the query needs. Output sizes
// (bytes) stand with each parameter.
PELVORIA_CLIENT_EXPORT int GetIdOperazione(const char* cassa, const char* ticket,
                                           char* IdOper /* 21 */);
PELVORIA_CLIENT_EXPORT int GetDatiOper(const char* cassa, unsigned long numScontrino,
                                       const char* IdOper, char* IdPIN /* 21 */, char* PIN /* 25 */,
                                       char* ScadenzaPIN /* 9 */, char* dato4 /* 12 */,
                                       char* importo /* 11 */, char* dato6 /* 6 */,
                                       char* terminale /* 20 */, char* DescrizioneServizio /* 41 */,
                                       char* riga1 /* 4001 */, char* riga2, char* riga3,
                                       char* riga4, char* riga5, char* riga6 /* 41 each */,
                                       char* IdTransazione /* 15 */, char* msg_errore /* 101 */);
PELVORIA_CLIENT_EXPORT int GetDatiOperBP(const char* cassa, unsigned long numScontrino,
                                         const char* IdOper, char* IdPIN, char* PIN,
                                         char* ScadenzaPIN, char* dato4, char* importo, char* dato6,
                                         char* terminale, char* DescrizioneServizio,
                                         char* riga1 /* 50000 */, char* riga2, char* riga3,
                                         char* riga4, char* riga5, char* riga6, char* IdTransazione,
                                         char* msg_errore);
PELVORIA_CLIENT_EXPORT int GetStatoRicarica(const char* cassa, char* stato /* 4 */);
PELVORIA_CLIENT_EXPORT int GetStato(const char* cassa, char* stato /* 4 */);
PELVORIA_CLIENT_EXPORT int BolletteGetStato(const char* cassa, char* stato /* 4 */);
PELVORIA_CLIENT_EXPORT int GetNumErr(const char* cassa, char* numErr /* 8 */);
PELVORIA_CLIENT_EXPORT int GetMsgErr(const char* cassa, char* msgErr /* 100 */);
PELVORIA_CLIENT_EXPORT int BolletteGetMsgErr(const char* cassa, char* numErr /* 5 */,
                                             char* msgErr /* 100 */);
PELVORIA_CLIENT_EXPORT int BolletteGetScontrino(const char* cassa, char* scontrino /* 5000 */);
PELVORIA_CLIENT_EXPORT int GetTransidOperation(char* transCode /* 150 */,
                                               char* datiBolletta /* 1024 */);
// The outcome text, decoded from its hexadecimal form without terminator (zeroed output;
// 2048 bytes always suffice).
PELVORIA_CLIENT_EXPORT int GetMsgEsito(const char* cassa, char* esito);
}
