// The utility-service natives of the cash register's LibPelvoria class, served by libvantor-jni.
package torvinek.pelvoria.nativeInterface;

public final class LibPelvoria {
    private LibPelvoria() {}

    public static native int PagamentoPa(char[] InputType, char[] XcodeValue, char[] CodiceAvviso, char[] CodiceEnte, char[] targa,
            int Amount, char[] RFU1, char[] RFU2, char[] ticket);
    public static native int ConfirmPagamentoPa(char[] IdTransaction, char[] PaymentSource, char[] PaymentReceipt, char[] RFU1,
            char[] RFU2, char[] ticket);
    public static native int VerificaStatoPa(char[] IdTransaction, char[] RFU1, char[] RFU2, char[] ticket);
    public static native int PagamentoPOSPA(int Amount, char[] PaymentId, char[] TransactionId, char[] RFU1, char[] RFU2, char[] ticket);
    public static native int PaymentHybridBPE(char[] TermId, long importoPos, long importo, int tipo, char[] TransactionId,
            char[] RFU1, char[] RFU2, char[] ticket);
    public static native int RichiestaPinAdvanced(char[] CodiceCassa, long numScontrino, char[] CodiceRicarica, long importo,
            char[] CodiceFiscale, char[] RFU1, char[] RFU2, char[] eighth);
    public static native int GiftCardActivationV2(int servizio, long importo, int modeCheck, char[] CodiceEan, char[] CardInfo,
            char[] RFU1, char[] RFU2);
    public static native int GiftCardLoadingV2(int servizio, long importo, int modeCheck, char[] CodiceEan, char[] CardInfo,
            char[] RFU1, char[] RFU2);
    public static native int GiftCardPaymentV2(int servizio, long importo, int modeCheck, char[] CodiceEan, char[] CardInfo,
            char[] RFU1, char[] RFU2);
    public static native int GiftCardBalanceV2(int servizio, char[] CodiceEan, char[] CardInfo, char[] RFU1, char[] RFU2);
    public static native int GiftCardCancellationV2(int servizio, long importo, char[] CodiceEan, char[] CardInfo, char[] TxIdRef,
            char[] RFU1, char[] RFU2);
    public static native int GiftCardBlockV2(int servizio, long importo, int modeCheck, char[] CodiceEan, char[] CardInfo,
            char[] RFU1, char[] RFU2);
    public static native int GetStato(char[] cassa, char[] stato);
    public static native int GetNumErr(char[] cassa, char[] numErr);
    public static native int GetMsgErr(char[] cassa, char[] msgErr);
    public static native int GetMsgEsito(char[] cassa, char[] esito);
    public static native int GetDatiOperBP(char[] cassa, long numScontrino, char[] IdOper, char[] IdPIN, char[] PIN,
            char[] ScadenzaPIN, char[] dato4, char[] importo, char[] dato6, char[] terminale, char[] DescrizioneServizio,
            char[] riga1, char[] riga2, char[] riga3, char[] riga4, char[] riga5, char[] riga6, char[] IdTransazione,
            char[] msg_errore);
}
