// The cash register's gift-card, voucher, bill and PagoPA natives, served by libvantor-jni.
package torvinek.pelvoria.nativeInterface;

public final class LibPelvoriaGiftCard {
    private LibPelvoriaGiftCard() {}

    public static native int GiftCardActivation(long importo, long flagModeCheck, char[] codiceEAN, char[] cardInfo, char[] ticket);
    public static native int GiftCardLoading(long importo, long flagModeCheck, char[] codiceEAN, char[] cardInfo, char[] ticket);
    public static native int GiftCardPayment(long importo, long flagModeCheck, char[] codiceEAN, char[] cardInfo, char[] fifth, char[] ticket);
    public static native int GiftCardBalance(char[] codiceEAN, char[] cardInfo, char[] ticket);
    public static native int GiftCardCancellation(long importo, char[] codiceEAN, char[] cardInfo, char[] TXREF, char[] ticket);
    public static native int Attivazione(long amount, long flagModeCheck, char[] IDPIN, char[] codProd);
    public static native int DisAttivazione(long amount, char[] IDPIN, char[] codProd);
    public static native int CheckAvailablityBP(long Progressive, char[] RUPP, char[] CouponCode, char[] ticket);
    public static native int CommitTransactionBP(long Progressive, char[] RUPP, char[] CouponCode, char[] TransactionCode);
    public static native int ReverseTransactionBP(long Progressive, char[] RUPP, char[] CouponCode, char[] TransactionCode);
    public static native int RiallineamentoBP(char[] RUPP);
    public static native int OpenTicketBC(long Progressive, char[] CodiceScontrino, char[] CodiceDevice, char[] ticket);
    public static native int CloseTicketBC(long Progressive, char[] CodiceScontrino, char[] CodiceDevice, char[] ticket);
    public static native int ValidationBuonoChiaroBC(long Progressive, char[] CodiceBuono, char[] CodiceScontrino, char[] CodiceDevice, char[] ticket);
    public static native int VoidBuonoChiaroBC(long Progressive, char[] CodiceBuono, char[] CodiceScontrino, char[] CodiceDevice, char[] NUM_OPE, char[] ticket);
    public static native int RiallineamentoBC(char[] ticket);
    public static native int DematerializzazioneBP(char[] input_param, char[] ticket);
    public static native int ReverseTransactionDBP(char[] input_param, char[] ticket);
    public static native int CommitTransactionDBP(char[] input_param, char[] ticket);
    public static native int RiallineamentoDBP(char[] ticket);
    public static native int GetStato(char[] cassa, char[] stato);
    public static native int GetStatoRicarica(char[] cassa, char[] stato);
    public static native int GetNumErr(char[] cassa, char[] numErr);
    public static native int GetMsgErr(char[] cassa, char[] msgErr);
    public static native int GetDatiOper(char[] cassa, long numScontrino, char[] IdOper, char[] IdPIN, char[] PIN,
            char[] ScadenzaPIN, char[] dato4, char[] importo, char[] dato6, char[] terminale, char[] DescrizioneServizio,
            char[] riga1, char[] riga2, char[] riga3, char[] riga4, char[] riga5, char[] riga6, char[] IdTransazione,
            char[] msg_errore);
    public static native int GetDatiOperBP(char[] cassa, long numScontrino, char[] IdOper, char[] IdPIN, char[] PIN,
            char[] ScadenzaPIN, char[] dato4, char[] importo, char[] dato6, char[] terminale, char[] DescrizioneServizio,
            char[] riga1, char[] riga2, char[] riga3, char[] riga4, char[] riga5, char[] riga6, char[] IdTransazione,
            char[] msg_errore);
    public static native int VerificaUtenzaBarCode(char[] ApplicationID_415, char[] ApplicationID_8020, char[] ApplicationID_3902,
            char[] RFU1, char[] RFU2, char[] RFU3, char[] ticket);
    public static native int ConfermaPagamentoBollette(char[] TransactionCode, int CommissioneSuOperazione, char[] RFU1, char[] fourth);
    public static native int AnnulloBollette(char[] TransactionCode, char[] second, char[] third);
    public static native int GetTransidOperation(char[] transCode, char[] datiBolletta);
    public static native int BolletteGetMsgErr(char[] cassa, char[] numErr, char[] msgErr);
    public static native int BolletteGetScontrino(char[] cassa, char[] scontrino);
    public static native int RichiestaBillPayment(char[] BillNumber, char[] ticket);
    public static native int ConfirmBillPayment(char[] BillNumber, char[] TXID);
    public static native int RePrintBillPayment(char[] BillNumber, char[] TXID);
    public static native int VerificaBollettino(char[] IdUtenza, char[] ImportoBollettino, char[] NumBollettino, char[] ticket);
    public static native int ConfermaBolletino(char[] TransactionCode);
    public static native int VerificaPagamentoBollettino(char[] TransactionCode, char[] rfu1, char[] rfu2);
    public static native int PagamentoPa(char[] InputType, char[] XcodeValue, char[] CodiceAvviso, char[] CodiceEnte, char[] targa,
            int Amount, char[] RFU1, char[] RFU2, char[] ticket);
    public static native int ConfirmPagamentoPa(char[] IdTransaction, char[] PaymentSource, char[] PaymentReceipt, char[] RFU1,
            char[] RFU2, char[] ticket);
}
