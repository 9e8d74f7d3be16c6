// The wrapper table of libvantor-jni: one row per libvantor entry the bridge binds, as
// (wrapper, entry, pointer, parameters, arguments). A wrapper bears the entry's name except
// where the first two columns differ. Included by the bridge (wrappers) and by the tests (a
// recording library of the same entries).
// NOLINTBEGIN
#define PELVORIA_VANTOR_WRAPPERS(ROW)                                                              \
    ROW(RichiestaPIN, RichiestaPIN, PelRichiestaPIN,                                               \
        (const char* a1, unsigned long a2, const char* a3, long a4, char* a5),                     \
        (a1, a2, a3, a4, a5))                                                                      \
    ROW(InquiryPIN, InquiryPIN, PelInquiryPIN, (const char* a1, const char* a2, char* a3),         \
        (a1, a2, a3))                                                                              \
    ROW(ConfermaRicarica, ConfermaRicarica, PelConfermaRicarica,                                   \
        (const char* a1, unsigned long a2, const char* a3, const char* a4, long a5),               \
        (a1, a2, a3, a4, a5))                                                                      \
    ROW(Annullo, Annullo, PelAnnullo, (const char* a1, unsigned long a2, const char* a3),          \
        (a1, a2, a3))                                                                              \
    ROW(GetMsgEsito, GetMsgEsito, PelGetMsgEsito, (const char* a1, char* a2), (a1, a2))            \
    ROW(GetIdOperazione, GetIdOperazione, PelGetIdOperazione,                                      \
        (const char* a1, const char* a2, char* a3), (a1, a2, a3))                                  \
    ROW(GetDatiOper, GetDatiOper, PelGetDatiOper,                                                  \
        (const char* a1, unsigned long a2, const char* a3, char* a4, char* a5, char* a6, char* a7, \
         char* a8, char* a9, char* a10, char* a11, char* a12, char* a13, char* a14, char* a15,     \
         char* a16, char* a17, char* a18, char* a19),                                              \
        (a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19))    \
    ROW(PelGetStatoJni, GetStato, PelGetStato, (const char* a1, char* a2), (a1, a2))               \
    ROW(GetStatoRicarica, GetStatoRicarica, PelGetStatoRicarica, (const char* a1, char* a2),       \
        (a1, a2))                                                                                  \
    ROW(GetNumErr, GetNumErr, PelGetNumErr, (const char* a1, char* a2), (a1, a2))                  \
    ROW(GetMsgErr, GetMsgErr, PelGetMsgErr, (const char* a1, char* a2), (a1, a2))                  \
    ROW(GetDatiOperBP, GetDatiOperBP, PelGetDatiOperBP,                                            \
        (const char* a1, unsigned long a2, const char* a3, char* a4, char* a5, char* a6, char* a7, \
         char* a8, char* a9, char* a10, char* a11, char* a12, char* a13, char* a14, char* a15,     \
         char* a16, char* a17, char* a18, char* a19),                                              \
        (a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19))    \
    ROW(GetTransidOperation, GetTransidOperation, PelGetTransidOperation, (char* a1, char* a2),    \
        (a1, a2))                                                                                  \
    ROW(BolletteGetMsgErr, BolletteGetMsgErr, PelBolletteGetMsgErr,                                \
        (const char* a1, char* a2, char* a3), (a1, a2, a3))                                        \
    ROW(BolletteGetScontrino, BolletteGetScontrino, PelBolletteGetScontrino,                       \
        (const char* a1, char* a2), (a1, a2))                                                      \
    ROW(RichiestaPinAdvanced, RichiestaPinAdvanced, PelRichiestaPinAdvanced,                       \
        (const char* a1, unsigned long a2, const char* a3, unsigned long a4, const char* a5,       \
         const char* a6, const char* a7, const char* a8),                                          \
        (a1, a2, a3, a4, a5, a6, a7, a8))                                                          \
    ROW(GiftCardActivation, GiftCardActivation, PelGiftCardActivation,                             \
        (unsigned long a1, int a2, const char* a3, const char* a4, char* a5),                      \
        (a1, a2, a3, a4, a5))                                                                      \
    ROW(GiftCardLoading, GiftCardLoading, PelGiftCardLoading,                                      \
        (unsigned long a1, int a2, const char* a3, const char* a4, char* a5),                      \
        (a1, a2, a3, a4, a5))                                                                      \
    ROW(GiftCardPayment, GiftCardPayment, PelGiftCardPayment,                                      \
        (unsigned long a1, int a2, const char* a3, const char* a4, const char* a5, char* a6),      \
        (a1, a2, a3, a4, a5, a6))                                                                  \
    ROW(GiftCardBalance, GiftCardBalance, PelGiftCardBalance,                                      \
        (const char* a1, const char* a2, char* a3), (a1, a2, a3))                                  \
    ROW(GiftCardCancellation, GiftCardCancellation, PelGiftCardCancellation,                       \
        (unsigned long a1, const char* a2, const char* a3, const char* a4, char* a5),              \
        (a1, a2, a3, a4, a5))                                                                      \
    ROW(Attivazione, Attivazione, PelAttivazione,                                                  \
        (long a1, long a2, const char* a3, const char* a4), (a1, a2, a3, a4))                      \
    ROW(DisAttivazione, DisAttivazione, PelDisAttivazione,                                         \
        (long a1, const char* a2, const char* a3), (a1, a2, a3))                                   \
    ROW(GiftCardActivationV2, GiftCardActivationV2, PelGiftCardActivationV2,                       \
        (int a1, unsigned long a2, int a3, const char* a4, const char* a5, const char* a6,         \
         const char* a7),                                                                          \
        (a1, a2, a3, a4, a5, a6, a7))                                                              \
    ROW(GiftCardLoadingV2, GiftCardLoadingV2, PelGiftCardLoadingV2,                                \
        (int a1, unsigned long a2, int a3, const char* a4, const char* a5, const char* a6,         \
         const char* a7),                                                                          \
        (a1, a2, a3, a4, a5, a6, a7))                                                              \
    ROW(GiftCardPaymentV2, GiftCardPaymentV2, PelGiftCardPaymentV2,                                \
        (int a1, unsigned long a2, int a3, const char* a4, const char* a5, const char* a6,         \
         const char* a7),                                                                          \
        (a1, a2, a3, a4, a5, a6, a7))                                                              \
    ROW(GiftCardBalanceV2, GiftCardBalanceV2, PelGiftCardBalanceV2,                                \
        (int a1, const char* a2, const char* a3, const char* a4, const char* a5),                  \
        (a1, a2, a3, a4, a5))                                                                      \
    ROW(GiftCardCancellationV2, GiftCardCancellationV2, PelGiftCardCancellationV2,                 \
        (int a1, unsigned long a2, const char* a3, const char* a4, const char* a5, const char* a6, \
         const char* a7),                                                                          \
        (a1, a2, a3, a4, a5, a6, a7))                                                              \
    ROW(GiftCardBlockV2, GiftCardBlockV2, PelGiftCardBlockV2,                                      \
        (int a1, unsigned long a2, int a3, const char* a4, const char* a5, const char* a6,         \
         const char* a7),                                                                          \
        (a1, a2, a3, a4, a5, a6, a7))                                                              \
    ROW(CheckAvailablityBP, CheckAvailablityBP, PelCheckAvailablityBP,                             \
        (unsigned long a1, const char* a2, const char* a3, char* a4), (a1, a2, a3, a4))            \
    ROW(CommitTransactionBP, CommitTransactionBP, PelCommitTransactionBP,                          \
        (unsigned long a1, const char* a2, const char* a3, const char* a4), (a1, a2, a3, a4))      \
    ROW(ReverseTransactionBP, ReverseTransactionBP, PelReverseTransactionBP,                       \
        (unsigned long a1, const char* a2, const char* a3, const char* a4), (a1, a2, a3, a4))      \
    ROW(RiallineamentoBP, RiallineamentoBP, PelRiallineamentoBP, (const char* a1), (a1))           \
    ROW(BillPaymentRequest, RichiestaBillPayment, PelBillPaymentRequest,                           \
        (const char* a1, char* a2), (a1, a2))                                                      \
    ROW(BillPaymentConfirm, ConfirmBillPayment, PelBillPaymentConfirm,                             \
        (const char* a1, const char* a2), (a1, a2))                                                \
    ROW(BillPaymentRePrint, RePrintBillPayment, PelBillPaymentRePrint,                             \
        (const char* a1, const char* a2), (a1, a2))                                                \
    ROW(VerificaBolletino, VerificaBollettino, PelVerificaBolletino,                               \
        (const char* a1, const char* a2, const char* a3, char* a4), (a1, a2, a3, a4))              \
    ROW(ConfermaBolletino, ConfermaBolletino, PelConfermaBolletino, (const char* a1), (a1))        \
    ROW(OpenTicketBCInternal, OpenTicketBC, PelOpenTicketBC,                                       \
        (unsigned long a1, const char* a2, const char* a3, char* a4), (a1, a2, a3, a4))            \
    ROW(CloseTicketBCInternal, CloseTicketBC, PelCloseTicketBC,                                    \
        (unsigned long a1, const char* a2, const char* a3, char* a4), (a1, a2, a3, a4))            \
    ROW(RiallineamentoBCInternal, RiallineamentoBC, PelRiallineamentoBC, (char* a1), (a1))         \
    ROW(ValidationBuonoChiaroBCInternal, ValidationBuonoChiaroBC, PelValidationBuonoChiaroBC,      \
        (unsigned long a1, const char* a2, const char* a3, const char* a4, char* a5),              \
        (a1, a2, a3, a4, a5))                                                                      \
    ROW(VoidBuonoChiaroBCInternal, VoidBuonoChiaroBC, PelVoidBuonoChiaroBC,                        \
        (unsigned long a1, const char* a2, const char* a3, const char* a4, const char* a5,         \
         char* a6),                                                                                \
        (a1, a2, a3, a4, a5, a6))                                                                  \
    ROW(DematerializzazioneBP, DematerializzazioneBP, PelDematerializzazioneBP,                    \
        (const char* a1, char* a2), (a1, a2))                                                      \
    ROW(ReverseTransactionDBP, ReverseTransactionDBP, PelReverseTransactionDBP,                    \
        (const char* a1, char* a2), (a1, a2))                                                      \
    ROW(RiallineamentoDBP, RiallineamentoDBP, PelRiallineamentoDBP, (char* a1), (a1))              \
    ROW(CommitTransactionDBP, CommitTransactionDBP, PelCommitTransactionDBP,                       \
        (const char* a1, char* a2), (a1, a2))                                                      \
    ROW(PagamentoPa, PagamentoPa, PelPagamentoPa,                                                  \
        (const char* a1, const char* a2, const char* a3, const char* a4, const char* a5, int a6,   \
         const char* a7, const char* a8, char* a9),                                                \
        (a1, a2, a3, a4, a5, a6, a7, a8, a9))                                                      \
    ROW(ConfirmPagamentoPa, ConfirmPagamentoPa, PelConfirmPagamentoPa,                             \
        (const char* a1, const char* a2, const char* a3, const char* a4, const char* a5,           \
         char* a6),                                                                                \
        (a1, a2, a3, a4, a5, a6))                                                                  \
    ROW(VerificaStatoPa, VerificaStatoPa, PelVerificaStatoPa,                                      \
        (const char* a1, const char* a2, const char* a3, char* a4), (a1, a2, a3, a4))              \
    ROW(PagamentoPOSPA, PagamentoPOSPA, PelPagamentoPOSPA,                                         \
        (int a1, const char* a2, const char* a3, const char* a4, const char* a5, char* a6),        \
        (a1, a2, a3, a4, a5, a6))                                                                  \
    ROW(VerificaUtenzaBarCode, VerificaUtenzaBarCode, PelVerificaUtenzaBarCode,                    \
        (const char* a1, const char* a2, const char* a3, const char* a4, const char* a5,           \
         const char* a6, char* a7),                                                                \
        (a1, a2, a3, a4, a5, a6, a7))                                                              \
    ROW(ConfermaPagamentoBollette, ConfermaPagamentoBollette, PelConfermaPagamentoBollette,        \
        (const char* a1, int a2, const char* a3, const char* a4), (a1, a2, a3, a4))                \
    ROW(AnnulloBollette, AnnulloBollette, PelAnnulloBollette,                                      \
        (const char* a1, const char* a2, const char* a3), (a1, a2, a3))                            \
    ROW(VerificaPagamentoBollettino, VerificaPagamentoBollettino, PelVerificaPagamentoBollettino,  \
        (const char* a1, const char* a2, const char* a3), (a1, a2, a3))                            \
    ROW(PaymentHybridBPE, PaymentHybridBPE, PelPaymentHybridBPE,                                   \
        (const char* a1, long a2, long a3, int a4, const char* a5, const char* a6, const char* a7, \
         char* a8),                                                                                \
        (a1, a2, a3, a4, a5, a6, a7, a8))
// NOLINTEND
