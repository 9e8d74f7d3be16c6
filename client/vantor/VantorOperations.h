// libvantor's operations under their plain names: top-ups, PIN sales and queries, gift cards,
// meal vouchers, bills, PagoPA notices and hybrid payments.
#pragma once

#include "client/common/ClientExport.h"

extern "C" {

// Top-ups and PIN sales: 0 when vantor accepted the request, 1009 when nothing was exchanged,
// otherwise vantor's result (1008: the state does not allow it). A returned ticket is written
// as ten characters without terminator before the exchange. A product code holding '|' and an
// amount outside 0 to 99999999 are refused before sending (1009).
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

// Queries: as above, and 1010 when the answer lacks a field the query needs, when a field is
// longer than its output (the output is left as it was; IdTransazione alone is cut to its 14
// characters) or when the answer did not arrive whole. Output sizes (bytes) stand with each
// parameter.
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
// The outcome text, decoded from its hexadecimal form without terminator (zeroed output of
// 45000 bytes: vantor keeps at most 44999 characters; a longer text gives 1010).
PELVORIA_CLIENT_EXPORT int GetMsgEsito(const char* cassa, char* esito);

// Gift cards, meal vouchers, bills, PagoPA notices and hybrid payments start an operation on
// vantor: 0 when vantor accepted the request, 1009 when nothing was exchanged (also for a
// request refused before sending), otherwise vantor's result (1008: the state does not allow
// it). A returned ticket (`ticket`, 11 bytes) is written as ten characters without terminator
// before the exchange; the outcome is read with the queries above. A text holding the character
// its host or the PIN pad splits its field on, or an amount its field cannot carry, is refused
// before sending (1009); each group names what it refuses.

// Gift cards of the first generation: `importo` at most 8 digits, `flagModeCheck` one digit.
PELVORIA_CLIENT_EXPORT int GiftCardActivation(unsigned long importo, int flagModeCheck,
                                              const char* codiceEAN, const char* cardInfo,
                                              char* ticket);
PELVORIA_CLIENT_EXPORT int GiftCardLoading(unsigned long importo, int flagModeCheck,
                                           const char* codiceEAN, const char* cardInfo,
                                           char* ticket);
PELVORIA_CLIENT_EXPORT int GiftCardPayment(unsigned long importo, int flagModeCheck,
                                           const char* codiceEAN, const char* cardInfo,
                                           const char* unused, char* ticket);
PELVORIA_CLIENT_EXPORT int GiftCardBalance(const char* codiceEAN, const char* cardInfo,
                                           char* ticket);
PELVORIA_CLIENT_EXPORT int GiftCardCancellation(unsigned long importo, const char* codiceEAN,
                                                const char* cardInfo, const char* TXREF,
                                                char* ticket);
// External gift cards: the ticket is drawn and sent, not returned. `IDPIN` and `codProd` without
// '|' or '-', `amount` 0 to 999999999.
PELVORIA_CLIENT_EXPORT int Attivazione(long amount, long flagModeCheck, const char* IDPIN,
                                       const char* codProd);
PELVORIA_CLIENT_EXPORT int DisAttivazione(long amount, const char* IDPIN, const char* codProd);
// Gift cards of the second generation: no ticket; `importo` at most 2147483647.
PELVORIA_CLIENT_EXPORT int GiftCardActivationV2(int cardService, unsigned long importo,
                                                int modeCheck, const char* CodiceEan,
                                                const char* CardInfo, const char* RFU1,
                                                const char* RFU2);
PELVORIA_CLIENT_EXPORT int GiftCardLoadingV2(int cardService, unsigned long importo, int modeCheck,
                                             const char* CodiceEan, const char* CardInfo,
                                             const char* RFU1, const char* RFU2);
PELVORIA_CLIENT_EXPORT int GiftCardPaymentV2(int cardService, unsigned long importo, int modeCheck,
                                             const char* CodiceEan, const char* CardInfo,
                                             const char* RFU1, const char* RFU2);
PELVORIA_CLIENT_EXPORT int GiftCardBlockV2(int cardService, unsigned long importo, int modeCheck,
                                           const char* CodiceEan, const char* CardInfo,
                                           const char* RFU1, const char* RFU2);
PELVORIA_CLIENT_EXPORT int GiftCardBalanceV2(int cardService, const char* CodiceEan,
                                             const char* CardInfo, const char* RFU1,
                                             const char* RFU2);
PELVORIA_CLIENT_EXPORT int GiftCardCancellationV2(int cardService, unsigned long importo,
                                                  const char* CodiceEan, const char* CardInfo,
                                                  const char* TxIdRef, const char* RFU1,
                                                  const char* RFU2);

// Paper meal vouchers (`CodiceBuono` without '|').
PELVORIA_CLIENT_EXPORT int OpenTicketBC(unsigned long Progressive, const char* CodiceScontrino,
                                        const char* CodiceDevice, char* ticket);
PELVORIA_CLIENT_EXPORT int CloseTicketBC(unsigned long Progressive, const char* CodiceScontrino,
                                         const char* CodiceDevice, char* ticket);
PELVORIA_CLIENT_EXPORT int RiallineamentoBC(char* ticket);
PELVORIA_CLIENT_EXPORT int ValidationBuonoChiaroBC(unsigned long Progressive,
                                                   const char* CodiceBuono,
                                                   const char* CodiceScontrino,
                                                   const char* CodiceDevice, char* ticket);
PELVORIA_CLIENT_EXPORT int VoidBuonoChiaroBC(unsigned long Progressive, const char* CodiceBuono,
                                             const char* CodiceScontrino, const char* CodiceDevice,
                                             const char* NUM_OPE, char* ticket);
// Meal vouchers by the voucher-service id (no ticket but for the availability check;
// `CouponCode` without '|').
PELVORIA_CLIENT_EXPORT int CheckAvailablityBP(unsigned long Progressive, const char* RUPP,
                                              const char* CouponCode, char* ticket);
PELVORIA_CLIENT_EXPORT int CommitTransactionBP(unsigned long Progressive, const char* RUPP,
                                               const char* CouponCode, const char* TransactionCode);
PELVORIA_CLIENT_EXPORT int ReverseTransactionBP(unsigned long Progressive, const char* RUPP,
                                                const char* CouponCode,
                                                const char* TransactionCode);
PELVORIA_CLIENT_EXPORT int RiallineamentoBP(const char* RUPP);
// Electronic meal vouchers (`input_param` without '|').
PELVORIA_CLIENT_EXPORT int DematerializzazioneBP(const char* input_param, char* ticket);
PELVORIA_CLIENT_EXPORT int ReverseTransactionDBP(const char* input_param, char* ticket);
PELVORIA_CLIENT_EXPORT int CommitTransactionDBP(const char* input_param, char* ticket);
PELVORIA_CLIENT_EXPORT int RiallineamentoDBP(char* ticket);

// Bill payments (`BillNumber` without '|').
PELVORIA_CLIENT_EXPORT int RichiestaBillPayment(const char* BillNumber, char* ticket);
PELVORIA_CLIENT_EXPORT int ConfirmBillPayment(const char* BillNumber, const char* TXID);
PELVORIA_CLIENT_EXPORT int RePrintBillPayment(const char* BillNumber, const char* TXID);
// Postal bills (`ImportoBollettino` at most 24 characters, without '-').
PELVORIA_CLIENT_EXPORT int VerificaBollettino(const char* IdUtenza, const char* ImportoBollettino,
                                              const char* NumBollettino, char* ticket);
PELVORIA_CLIENT_EXPORT int ConfermaBolletino(const char* TransactionCode);
PELVORIA_CLIENT_EXPORT int VerificaPagamentoBollettino(const char* TransactionCode,
                                                       const char* rfu1, const char* rfu2);
// Utility bills read from their barcode (RFU1 to RFU3 are not sent; `ApplicationID_3902`, the
// amount, at most 24 characters, without '-'); `TransactionCode` without '$', the commission 0 to
// 999999999.
PELVORIA_CLIENT_EXPORT int VerificaUtenzaBarCode(const char* ApplicationID_415,
                                                 const char* ApplicationID_8020,
                                                 const char* ApplicationID_3902, const char* RFU1,
                                                 const char* RFU2, const char* RFU3, char* ticket);
PELVORIA_CLIENT_EXPORT int ConfermaPagamentoBollette(const char* TransactionCode,
                                                     int CommissioneSuOperazione, const char* RFU1,
                                                     const char* RFU2);
PELVORIA_CLIENT_EXPORT int AnnulloBollette(const char* TransactionCode, const char* RFU1,
                                           const char* RFU2);

// PagoPA notices (PagamentoPOSPA paid by card on the PIN pad) and the hybrid payment. Amounts:
// the notice's 0 to 999999999, those paid on the PIN pad 0 to 99999999, the hybrid's second
// amount a 32-bit number (negative allowed). PagamentoPOSPA's texts without '$', the hybrid's
// `TransactionId` without '&'.
PELVORIA_CLIENT_EXPORT int PagamentoPa(const char* InputType, const char* XcodeValue,
                                       const char* CodiceAvviso, const char* CodiceEnte,
                                       const char* targa, int Amount, const char* RFU1,
                                       const char* RFU2, char* ticket);
PELVORIA_CLIENT_EXPORT int ConfirmPagamentoPa(const char* IdTransaction, const char* PaymentSource,
                                              const char* PaymentReceipt, const char* RFU1,
                                              const char* RFU2, char* ticket);
PELVORIA_CLIENT_EXPORT int VerificaStatoPa(const char* IdTransaction, const char* RFU1,
                                           const char* RFU2, char* ticket);
PELVORIA_CLIENT_EXPORT int PagamentoPOSPA(int Amount, const char* paymentId,
                                          const char* IdTransaction, const char* RFU1,
                                          const char* RFU2, char* ticket);
PELVORIA_CLIENT_EXPORT int PaymentHybridBPE(const char* TermId, long importoPos,
                                            long secondoImporto, int tipo,
                                            const char* TransactionId, const char* RFU1,
                                            const char* RFU2, char* ticket);
}

// Writes the request of a second-generation gift card (without its checksum) into out, which
// holds 5000 bytes (a longer text is cut there); returns the characters written. Exported
// under its C++ name, outside the plain-name interface.
PELVORIA_CLIENT_EXPORT int buildMsgGiftcardV2(const char* code, int cardService, int importo,
                                              int modeCheck, const char* CodiceEan,
                                              const char* CardInfo, const char* TxIdRef,
                                              const char* RFU1, const char* RFU2, char* out);
