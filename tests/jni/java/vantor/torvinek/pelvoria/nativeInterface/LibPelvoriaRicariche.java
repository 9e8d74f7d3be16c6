// The cash register's top-up and PIN-sale natives, served by libvantor-jni.
package torvinek.pelvoria.nativeInterface;

public final class LibPelvoriaRicariche {
    private LibPelvoriaRicariche() {}

    public static native int RichiestaPIN(char[] cassa, long numScontrino, char[] codRicarica, long importo, char[] ticket);
    public static native int GetStato(char[] cassa, char[] stato);
    public static native int GetStatoRicarica(char[] cassa, char[] stato);
    public static native int GetIdOperazione(char[] cassa, char[] ticket, char[] IdOper);
    public static native int ConfermaRicarica(char[] cassa, long numScontrino, char[] IdOper, char[] codRicarica, long importo);
    public static native int GetDatiOper(char[] cassa, long numScontrino, char[] IdOper, char[] IdPIN, char[] PIN,
            char[] ScadenzaPIN, char[] dato4, char[] importo, char[] dato6, char[] terminale, char[] DescrizioneServizio,
            char[] riga1, char[] riga2, char[] riga3, char[] riga4, char[] riga5, char[] riga6, char[] IdTransazione,
            char[] msg_errore);
    public static native int GetNumErr(char[] cassa, char[] numErr);
    public static native int GetMsgErr(char[] cassa, char[] msgErr);
    public static native int Annullo(char[] cassa, long numScontrino, char[] IdOper);
    public static native int InquiryPIN(char[] idPIN, char[] codRicarica, char[] ticket);
}
