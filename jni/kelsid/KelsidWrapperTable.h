// The wrapper table of libkelsid-jni: one row per libkelsid entry the bridge binds, as
// (wrapper, entry, pointer, parameters, arguments), with the entry's own parameter types.
// Included by the bridge (wrappers) and by the tests (a recording library of the same entries).
// NOLINTBEGIN
#define PELVORIA_KELSID_WRAPPERS(ROW)                                                              \
    ROW(Pagamento, Pagamento, PelPagamento, (int a1, int a2, long a3, int a4, char* a5),           \
        (a1, a2, a3, a4, a5))                                                                      \
    ROW(PagamentoPlus, PagamentoPlus, PelPagamentoPlus,                                            \
        (int a1, int a2, long a3, int a4, char* a5, const char* a6), (a1, a2, a3, a4, a5, a6))     \
    ROW(Conferma, Conferma, PelConferma, (int a1, int a2, const char* a3), (a1, a2, a3))           \
    ROW(Storno, Storno, PelStorno, (int a1, int a2, const char* a3, int a4), (a1, a2, a3, a4))     \
    ROW(StornoPlus, StornoPlus, PelStornoPlus,                                                     \
        (int a1, int a2, const char* a3, int a4, const char* a5), (a1, a2, a3, a4, a5))            \
    ROW(GetScontrino, GetScontrino, PelGetScontrino, (int a1, const char* a2, char* a3),           \
        (a1, a2, a3))                                                                              \
    ROW(GetScontrinoDatiAgg, GetScontrinoDatiAgg, PelGetScontrinoDatiAgg,                          \
        (int a1, const char* a2, char* a3, char* a4), (a1, a2, a3, a4))                            \
    ROW(GetStato, GetStato, PelGetStato, (int a1, const char* a2, char* a3), (a1, a2, a3))         \
    ROW(GetMsgErrore, GetMsgErrore, PelGetMsgErrore, (int a1, const char* a2, char* a3),           \
        (a1, a2, a3))                                                                              \
    ROW(GetNumErrore, GetNumErrore, PelGetNumErrore, (int a1, const char* a2, char* a3),           \
        (a1, a2, a3))                                                                              \
    ROW(RichiestaTotali, RichiestaTotali, PelRichiestaTotali,                                      \
        (int a1, const char* a2, unsigned char a3), (a1, a2, a3))                                  \
    ROW(Chiusura, Chiusura, PelChiusura, (int a1, int a2), (a1, a2))                               \
    ROW(PagamentoDTP, PagamentoDTP, PelPagamentoDTP,                                               \
        (long a1, const char* a2, const char* a3, const char* a4, char* a5), (a1, a2, a3, a4, a5)) \
    ROW(PaymentBPE, PaymentBPE, PelPaymentBPE, (long a1, const char* a2, char* a3), (a1, a2, a3))  \
    ROW(RiStampaScontrinoBPE, RiStampaScontrinoBPE, PelRiStampaScontrinoBPE, (const char* a1),     \
        (a1))                                                                                      \
    ROW(ChiusuraBPE, ChiusuraBPE, PelChiusuraBPE, (char* a1), (a1))                                \
    ROW(TotaliBPE, TotaliBPE, PelTotaliBPE, (char* a1), (a1))                                      \
    ROW(BalanceBPE, BalanceBPE, PelBalanceBPE, (char* a1), (a1))                                   \
    ROW(GetStatoChiBPE, GetStatoChiBPE, PelGetStatoChiBPE,                                         \
        (const char* a1, const char* a2, char* a3), (a1, a2, a3))                                  \
    ROW(GetScontrinoChiBPE, GetScontrinoChiBPE, PelGetScontrinoChiBPE,                             \
        (int a1, const char* a2, char* a3), (a1, a2, a3))                                          \
    ROW(RiStampaScontrino, RiStampaScontrino, PelRiStampaScontrino, (const char* a1), (a1))        \
    ROW(PagamentoADV, PagamentoADV, PelPagamentoADV,                                               \
        (int a1, long a2, const char* a3, const char* a4, const char* a5, char* a6),               \
        (a1, a2, a3, a4, a5, a6))                                                                  \
    ROW(StornoADV, StornoADV, PelStornoADV,                                                        \
        (int a1, long a2, const char* a3, const char* a4, const char* a5, const char* a6,          \
         char* a7),                                                                                \
        (a1, a2, a3, a4, a5, a6, a7))                                                              \
    ROW(PagamentoADVGetResult, PagamentoADVGetResult, PelPagamentoADVGetResult,                    \
        (int a1, long a2, const char* a3, const char* a4, const char* a5, char* a6),               \
        (a1, a2, a3, a4, a5, a6))                                                                  \
    ROW(VoidBPE, VoidBPE, PelVoidBPE, (long a1, const char* a2, char* a3), (a1, a2, a3))           \
    ROW(PaymentCeliachia, PaymentCeliachia, PelPaymentCeliachia,                                   \
        (long a1, const char* a2, const char* a3, char* a4, const char* a5, char* a6),             \
        (a1, a2, a3, a4, a5, a6))                                                                  \
    ROW(StornoCeliachia, StornoCeliachia, PelStornoCeliachia, (const char* a1, const char* a2),    \
        (a1, a2))
// NOLINTEND
