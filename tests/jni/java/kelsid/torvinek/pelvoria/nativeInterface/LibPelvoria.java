// The card-payment natives of the cash register's LibPelvoria class, served by libkelsid-jni.
package torvinek.pelvoria.nativeInterface;

public final class LibPelvoria {
    private LibPelvoria() {}

    public static native int Pagamento(int numScontrino, int cassa, long importo, int tipo, char[] ticket);
    public static native int PagamentoPlus(int numScontrino, int cassa, long importo, int tipo, char[] ticket, char[] transIdent);
    public static native int Conferma(int numScontrino, int cassa, char[] ticket);
    public static native int Storno(int numScontrino, int cassa, char[] ticket, int tipo);
    public static native int StornoPlus(int numScontrino, int cassa, char[] ticket, int tipo, char[] transIdent);
    public static native int GetScontrino(int cassa, char[] ticket, char[] scontrino);
    public static native int GetScontrinoDatiAgg(int cassa, char[] ticket, char[] scontrino, char[] datiAgg);
    public static native int GetStato(int cassa, char[] ticket, char[] stato);
    public static native int GetMsgErrore(int cassa, char[] ticket, char[] msgErrore);
    public static native int GetNumErrore(int cassa, char[] ticket, char[] numErrore);
    public static native int RichiestaTotali(int cassa, char[] codice, boolean dettaglio);
    public static native int Chiusura(int numero, int cassa);
    public static native int PagamentoDTP(long importo, char[] TRANSID, char[] FidelityCard, char[] Description, char[] ticket);
    public static native int PaymentBPE(long importo, char[] transaction_identifier, char[] ticket);
    public static native int RiStampaScontrinoBPE(char[] ticket);
    public static native int ChiusuraBPE(char[] ticket);
    public static native int TotaliBPE(char[] ticket);
    public static native int BalanceBPE(char[] ticket);
    public static native int GetStatoChiBPE(char[] cassa, char[] ticket, char[] stato);
    public static native int GetScontrinoChiBPE(long numero, char[] ticket, char[] scontrino);
    public static native int RiStampaScontrino(char[] ticket);
    public static native int PagamentoADV(int tipo, long importo, char[] codiceFidelity, char[] RFU1, char[] RFU2, char[] ticket);
    public static native int StornoADV(int tipo, long importo, char[] codiceFidelity, char[] TransID, char[] IdQrCode, char[] RFU1, char[] ticket);
    public static native int PagamentoADVGetResult(int tipo, long importo, char[] RFU1, char[] RFU2, char[] IdPagamento, char[] ticket);
    public static native int VoidBPE(long importo, char[] Transaction_identifier, char[] ticket);
    public static native int PaymentCeliachia(long importo, char[] ReceiptNumber, char[] transaction_identifier, char[] ListEan, char[] RFU, char[] ticket);
    public static native int StornoCeliachia(char[] TransID, char[] RFU1);
}
