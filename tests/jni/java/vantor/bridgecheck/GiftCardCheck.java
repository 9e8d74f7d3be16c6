// Checks of LibPelvoriaGiftCard through libvantor-jni against the recording client library:
// arguments in order, the 11-character ticket copy-back, the operation-data, bill and PagoPA
// outputs, log lines, the library absent.
package bridgecheck;

import static bridgecheck.Harness.chars;
import static bridgecheck.Harness.filled;
import static bridgecheck.Harness.shown;

import java.io.IOException;
import java.util.Arrays;
import java.util.List;
import torvinek.pelvoria.nativeInterface.LibPelvoriaGiftCard;

final class GiftCardCheck {
    private static final String TICKET = "0123456789";
    private static final String SIXTEEN_EMPTY = "|".repeat(16);

    private final Harness h;

    GiftCardCheck(Harness h) { this.h = h; }

    static char[][] sixteen(char fill) {
        char[][] out = new char[16][];
        for (int i = 0; i < out.length; ++i) out[i] = filled(12, fill);
        return out;
    }

    static int datiOper(boolean bp, long numScontrino, char[] idOper, char[][] o) {
        char[] cassa = chars("0001");
        return bp
            ? LibPelvoriaGiftCard.GetDatiOperBP(cassa, numScontrino, idOper, o[0], o[1], o[2], o[3], o[4], o[5], o[6],
                o[7], o[8], o[9], o[10], o[11], o[12], o[13], o[14], o[15])
            : LibPelvoriaGiftCard.GetDatiOper(cassa, numScontrino, idOper, o[0], o[1], o[2], o[3], o[4], o[5], o[6],
                o[7], o[8], o[9], o[10], o[11], o[12], o[13], o[14], o[15]);
    }

    static List<Harness.Case> cases() {
        return Arrays.asList(
            new Harness.Case("GiftCardActivation with a flag of 2^32+1",
                () -> LibPelvoriaGiftCard.GiftCardActivation(1000L, (1L << 32) + 1, chars("EAN"), chars("INFO"), new char[11]),
                "GiftCardActivation(1000|1|EAN|INFO|)"),
            new Harness.Case("GiftCardLoading",
                () -> LibPelvoriaGiftCard.GiftCardLoading(1000L, 2L, chars("EAN"), chars("INFO"), new char[11]),
                "GiftCardLoading(1000|2|EAN|INFO|)"),
            new Harness.Case("GiftCardPayment",
                () -> LibPelvoriaGiftCard.GiftCardPayment(1000L, 3L, chars("EAN"), chars("INFO"), chars("FIFTH"), new char[11]),
                "GiftCardPayment(1000|3|EAN|INFO|FIFTH|)"),
            new Harness.Case("GiftCardBalance",
                () -> LibPelvoriaGiftCard.GiftCardBalance(chars("EAN"), chars("INFO"), new char[11]), "GiftCardBalance(EAN|INFO|)"),
            new Harness.Case("GiftCardCancellation",
                () -> LibPelvoriaGiftCard.GiftCardCancellation(1000L, chars("EAN"), chars("INFO"), chars("TX"), new char[11]),
                "GiftCardCancellation(1000|EAN|INFO|TX|)"),
            new Harness.Case("Attivazione", () -> LibPelvoriaGiftCard.Attivazione(500L, 7L, chars("IDPIN"), chars("PROD")),
                "Attivazione(500|7|IDPIN|PROD)"),
            new Harness.Case("DisAttivazione", () -> LibPelvoriaGiftCard.DisAttivazione(500L, chars("IDPIN"), chars("PROD")),
                "DisAttivazione(500|IDPIN|PROD)"),
            new Harness.Case("CheckAvailablityBP",
                () -> LibPelvoriaGiftCard.CheckAvailablityBP(9L, chars("RUPP"), chars("CPN"), new char[11]),
                "CheckAvailablityBP(9|RUPP|CPN|)"),
            new Harness.Case("CommitTransactionBP",
                () -> LibPelvoriaGiftCard.CommitTransactionBP(9L, chars("RUPP"), chars("CPN"), chars("TC")),
                "CommitTransactionBP(9|RUPP|CPN|TC)"),
            new Harness.Case("ReverseTransactionBP",
                () -> LibPelvoriaGiftCard.ReverseTransactionBP(9L, chars("RUPP"), chars("CPN"), chars("TC")),
                "ReverseTransactionBP(9|RUPP|CPN|TC)"),
            new Harness.Case("RiallineamentoBP", () -> LibPelvoriaGiftCard.RiallineamentoBP(chars("RUPP")), "RiallineamentoBP(RUPP)"),
            new Harness.Case("OpenTicketBC",
                () -> LibPelvoriaGiftCard.OpenTicketBC(9L, chars("SC"), chars("DEV"), new char[11]), "OpenTicketBC(9|SC|DEV|)"),
            new Harness.Case("CloseTicketBC",
                () -> LibPelvoriaGiftCard.CloseTicketBC(9L, chars("SC"), chars("DEV"), new char[11]), "CloseTicketBC(9|SC|DEV|)"),
            new Harness.Case("ValidationBuonoChiaroBC",
                () -> LibPelvoriaGiftCard.ValidationBuonoChiaroBC(9L, chars("BU"), chars("SC"), chars("DEV"), new char[11]),
                "ValidationBuonoChiaroBC(9|BU|SC|DEV|)"),
            new Harness.Case("VoidBuonoChiaroBC",
                () -> LibPelvoriaGiftCard.VoidBuonoChiaroBC(9L, chars("BU"), chars("SC"), chars("DEV"), chars("OP"), new char[11]),
                "VoidBuonoChiaroBC(9|BU|SC|DEV|OP|)"),
            new Harness.Case("RiallineamentoBC", () -> LibPelvoriaGiftCard.RiallineamentoBC(new char[11]), "RiallineamentoBC()"),
            new Harness.Case("DematerializzazioneBP",
                () -> LibPelvoriaGiftCard.DematerializzazioneBP(chars("IN"), new char[11]), "DematerializzazioneBP(IN|)"),
            new Harness.Case("ReverseTransactionDBP",
                () -> LibPelvoriaGiftCard.ReverseTransactionDBP(chars("IN"), new char[11]), "ReverseTransactionDBP(IN|)"),
            new Harness.Case("CommitTransactionDBP",
                () -> LibPelvoriaGiftCard.CommitTransactionDBP(chars("IN"), new char[11]), "CommitTransactionDBP(IN|)"),
            new Harness.Case("RiallineamentoDBP", () -> LibPelvoriaGiftCard.RiallineamentoDBP(new char[11]), "RiallineamentoDBP()"),
            new Harness.Case("GetStato", () -> LibPelvoriaGiftCard.GetStato(chars("0001"), new char[3]), "GetStato(0001|)"),
            new Harness.Case("GetStatoRicarica", () -> LibPelvoriaGiftCard.GetStatoRicarica(chars("0001"), new char[3]),
                "GetStatoRicarica(0001|)"),
            new Harness.Case("GetNumErr", () -> LibPelvoriaGiftCard.GetNumErr(chars("0001"), new char[4]), "GetNumErr(0001|)"),
            new Harness.Case("GetMsgErr", () -> LibPelvoriaGiftCard.GetMsgErr(chars("0001"), new char[101]), "GetMsgErr(0001|)"),
            new Harness.Case("GetDatiOper sends an empty operation id", () -> datiOper(false, 42L, chars("IGNORED"), sixteen('x')),
                "GetDatiOper(0001|42|" + SIXTEEN_EMPTY + ")"),
            new Harness.Case("GetDatiOperBP sends 0 and an empty operation id",
                () -> datiOper(true, 42L, chars("IGNORED"), sixteen('x')), "GetDatiOperBP(0001|0|" + SIXTEEN_EMPTY + ")"),
            new Harness.Case("VerificaUtenzaBarCode",
                () -> LibPelvoriaGiftCard.VerificaUtenzaBarCode(chars("A"), chars("B"), chars("C"), chars("R1"), chars("R2"),
                    chars("R3"), new char[11]),
                "VerificaUtenzaBarCode(A|B|C|R1|R2|R3|)"),
            new Harness.Case("ConfermaPagamentoBollette",
                () -> LibPelvoriaGiftCard.ConfermaPagamentoBollette(chars("TC"), 150, chars("R1"), chars("FOURTH")),
                "ConfermaPagamentoBollette(TC|150|R1|FOURTH)"),
            new Harness.Case("AnnulloBollette", () -> LibPelvoriaGiftCard.AnnulloBollette(chars("TC"), chars("B"), chars("C")),
                "AnnulloBollette(TC|B|C)"),
            new Harness.Case("GetTransidOperation", () -> LibPelvoriaGiftCard.GetTransidOperation(new char[150], new char[250]),
                "GetTransidOperation(|)"),
            new Harness.Case("BolletteGetMsgErr",
                () -> LibPelvoriaGiftCard.BolletteGetMsgErr(chars("0001"), new char[5], new char[150]), "BolletteGetMsgErr(0001||)"),
            new Harness.Case("BolletteGetScontrino", () -> LibPelvoriaGiftCard.BolletteGetScontrino(chars("0001"), new char[5000]),
                "BolletteGetScontrino(0001|)"),
            new Harness.Case("RichiestaBillPayment", () -> LibPelvoriaGiftCard.RichiestaBillPayment(chars("BN"), new char[11]),
                "RichiestaBillPayment(BN|)"),
            new Harness.Case("ConfirmBillPayment", () -> LibPelvoriaGiftCard.ConfirmBillPayment(chars("BN"), chars("TX")),
                "ConfirmBillPayment(BN|TX)"),
            new Harness.Case("RePrintBillPayment", () -> LibPelvoriaGiftCard.RePrintBillPayment(chars("BN"), chars("TX")),
                "RePrintBillPayment(BN|TX)"),
            new Harness.Case("VerificaBollettino",
                () -> LibPelvoriaGiftCard.VerificaBollettino(chars("ID"), chars("IMP"), chars("NUM"), new char[11]),
                "VerificaBollettino(ID|IMP|NUM|)"),
            new Harness.Case("ConfermaBolletino", () -> LibPelvoriaGiftCard.ConfermaBolletino(chars("TC")), "ConfermaBolletino(TC)"),
            new Harness.Case("VerificaPagamentoBollettino",
                () -> LibPelvoriaGiftCard.VerificaPagamentoBollettino(chars("TC"), chars("R1"), chars("R2")),
                "VerificaPagamentoBollettino(TC|R1|R2)"),
            new Harness.Case("PagamentoPa",
                () -> LibPelvoriaGiftCard.PagamentoPa(chars("IT"), chars("XC"), chars("AV"), chars("EN"), chars("TG"), 1250,
                    chars("R1"), chars("R2"), chars(TICKET)),
                "PagamentoPa(IT|XC|AV|EN|TG|1250|R1|R2|0123456789)"),
            new Harness.Case("ConfirmPagamentoPa",
                () -> LibPelvoriaGiftCard.ConfirmPagamentoPa(chars("ID"), chars("PS"), chars("PR"), chars("R1"), chars("R2"),
                    chars("TKT")),
                "ConfirmPagamentoPa(ID|PS|PR|R1|R2|TKT)"));
    }

    void copyBack() throws IOException {
        h.script("GiftCardBalance.3.raw=" + TICKET, "GiftCardPayment.6.raw=" + TICKET,
            "PagamentoPa.9.raw=9999999999", "GetTransidOperation.1=TC1",
            "GetTransidOperation.2=*200:b", "BolletteGetScontrino.2=RECEIPT", "BolletteGetMsgErr.2=0042",
            "BolletteGetMsgErr.3=Errore", "GetDatiOper.12=RIGA1", "GetDatiOper.13=R2", "GetDatiOper.19=ERR",
            "GetDatiOperBP.12=*40000:z");
        char[] ticket = filled(13, 'x');
        LibPelvoriaGiftCard.GiftCardBalance(chars("E"), chars("I"), ticket);
        h.check("GiftCardBalance writes eleven, the rest untouched", TICKET + "\\0xx", shown(ticket));
        // A ticket array of 10: -1 before libvantor is called, the array as it was.
        h.clearCalls();
        char[] shortTicket = filled(10, 'x');
        h.check("a ticket array of 10", -1, LibPelvoriaGiftCard.GiftCardBalance(chars("E"), chars("I"), shortTicket));
        h.check("a ticket array of 10 calls nothing", "(none)", h.lastCall());
        h.check("a ticket array of 10 is left", "xxxxxxxxxx", shown(shortTicket));
        // A gift-card payment whose ticket array is one short never starts: the till keeps -1.
        h.clearCalls();
        long mark = h.logMark();
        char[] paymentTicket = filled(10, 'x');
        h.check("GiftCardPayment with a ticket of 10", -1,
            LibPelvoriaGiftCard.GiftCardPayment(1000L, 1L, chars("EAN"), chars("INFO"), chars("F"), paymentTicket));
        h.check("GiftCardPayment with a ticket of 10 logs why",
            Arrays.asList("JNI_GiftCardPayement: array ticket of 10 characters, 11 needed: not called",
                "Finished with return value -1"),
            h.logSince(mark));
        h.check("GiftCardPayment with a ticket of 10 calls nothing", "(none)", h.lastCall());
        h.check("GiftCardPayment with a ticket of 10 leaves it", "xxxxxxxxxx", shown(paymentTicket));
        char[] wholeTicket = filled(11, 'x');
        h.check("GiftCardPayment with a ticket of 11", 0,
            LibPelvoriaGiftCard.GiftCardPayment(1000L, 1L, chars("EAN"), chars("INFO"), chars("F"), wholeTicket));
        h.check("GiftCardPayment with a ticket of 11 calls libvantor", "GiftCardPayment(1000|1|EAN|INFO|F|)",
            h.lastCall());
        h.check("GiftCardPayment with a ticket of 11 gets it", TICKET + "\\0", shown(wholeTicket));
        char[] pa = chars("ABC");
        LibPelvoriaGiftCard.PagamentoPa(chars("I"), chars("X"), chars("A"), chars("E"), chars("T"), 1, chars("R"),
            chars("R"), pa);
        h.check("PagamentoPa leaves its ticket array", "ABC", shown(pa));

        char[] code = filled(152, 'x');
        char[] bill = filled(252, 'x');
        LibPelvoriaGiftCard.GetTransidOperation(code, bill);
        h.check("GetTransidOperation code N = 150", "TC1" + "\\0".repeat(147) + "xx", shown(code));
        h.check("GetTransidOperation bill data N = 250", "b".repeat(200) + "\\0".repeat(50) + "xx", shown(bill));
        // Bill data longer than the 250 characters of its copy is never handed on cut: 1010,
        // the array as it was.
        h.script("GetTransidOperation.1=TC1", "GetTransidOperation.2=*1023:c");
        char[] longBill = filled(252, 'x');
        h.check("GetTransidOperation with bill data of 1023", 1010,
            LibPelvoriaGiftCard.GetTransidOperation(new char[150], longBill));
        h.check("GetTransidOperation leaves long bill data out", "x".repeat(252), shown(longBill));

        h.script("BolletteGetScontrino.2=RECEIPT", "BolletteGetMsgErr.2=0042", "BolletteGetMsgErr.3=Errore");
        char[] receipt = filled(5002, 'x');
        LibPelvoriaGiftCard.BolletteGetScontrino(chars("0001"), receipt);
        h.check("BolletteGetScontrino always writes 5000", "RECEIPT" + "\\0".repeat(4993) + "xx", shown(receipt));
        char[] errCode = filled(6, 'x');
        char[] errText = filled(151, 'x');
        LibPelvoriaGiftCard.BolletteGetMsgErr(chars("0001"), errCode, errText);
        h.check("BolletteGetMsgErr code N = 5", "0042\\0x", shown(errCode));
        h.check("BolletteGetMsgErr text N = 150", "Errore" + "\\0".repeat(144) + "x", shown(errText));
    }

    void operationData() throws IOException {
        h.script();
        char[][] untouched = sixteen('x');
        datiOper(false, 1L, chars(""), untouched);
        for (int i = 0; i < 16; ++i)
            h.check("GetDatiOper with an empty answer leaves array " + (i + 4), "x".repeat(12), shown(untouched[i]));
        h.script("GetDatiOper.12=RIGA1", "GetDatiOper.13=R2", "GetDatiOper.19=ERR", "GetDatiOper.4=IDPIN");
        char[][] out = sixteen('x');
        datiOper(false, 1L, chars(""), out);
        h.check("riga1 written as its text", "RIGA1xxxxxxx", shown(out[8]));
        h.check("riga2 written as its text", "R2xxxxxxxxxx", shown(out[9]));
        h.check("msg_errore written as its text", "ERRxxxxxxxxx", shown(out[15]));
        h.check("IdPIN dropped", "x".repeat(12), shown(out[0]));
        // A riga1 longer than its Java array: 1010, nothing copied into it.
        h.script("GetDatiOperBP.12=*40000:z");
        char[][] small = sixteen('x');
        h.check("a long riga1 into a short array", 1010, datiOper(true, 1L, chars(""), small));
        h.check("the short riga1 array is left", "x".repeat(12), shown(small[8]));
        char[][] large = sixteen('x');
        large[8] = new char[40000];
        datiOper(true, 1L, chars(""), large);
        h.check("a riga1 of 40000 arrives whole", "z".repeat(40000), new String(large[8]));
    }

    void logLines() throws IOException {
        h.script("GiftCardPayment.6.raw=" + TICKET);
        long mark = h.logMark();
        LibPelvoriaGiftCard.GiftCardPayment(1L, 1L, chars("EAN"), chars("INFO"), chars("F"), new char[11]);
        h.check("GiftCardPayment log", Arrays.asList("JNI_GiftCardPayement", "JNI_GiftCardPayment_CodiceEAN_Cassa: EAN",
            "JNI_GiftCardPayment_CardInfo_Cassa: INFO", "JNI_GiftCardPayment_SERVER_Ticket_VALUE: " + TICKET + " ",
            "Finished with return value 0"), h.logSince(mark));
        mark = h.logMark();
        LibPelvoriaGiftCard.VerificaUtenzaBarCode(chars("A"), chars("BB"), chars(""), chars("R1"), chars("R2"), chars("R3"),
            new char[11]);
        List<String> log = h.logSince(mark);
        h.check("VerificaUtenzaBarCode ruler", "=".repeat(55), log.get(0));
        h.check("VerificaUtenzaBarCode opening", "JNI_VerificaUtenzaBarCode", log.get(1));
        h.check("VerificaUtenzaBarCode first length", "JNI_VerificaUtenzaBarCode: Len lenApplicationID_415 1", log.get(2));
        h.check("VerificaUtenzaBarCode first text", "JNI_VerificaUtenzaBarCode: ApplicationID_415 A", log.get(8));
        mark = h.logMark();
        LibPelvoriaGiftCard.ConfermaPagamentoBollette(chars("TC"), 150, chars("R1"), chars("F"));
        h.check("ConfermaPagamentoBollette log", Arrays.asList("=".repeat(59), "JNI_ConfermaPagamentoBollette",
            "JNI_ConfermaPagamentoBollette: lenTransactionCode 2", "JNI_ConfermaPagamentoBollette: lenjRFU1 2",
            "JNI_ConfermaPagamentoBollette: TransactionCode TC", "JNI_ConfermaPagamentoBollette: RFU1 R1",
            "JNI_ConfermaPagamentoBollette: CommissioneSuOperazione 150", "Finished with return value 0"), h.logSince(mark));
        mark = h.logMark();
        LibPelvoriaGiftCard.AnnulloBollette(chars("TC"), chars("B"), chars("C"));
        h.check("AnnulloBollette ruler", "=".repeat(62), h.logSince(mark).get(0));
        mark = h.logMark();
        LibPelvoriaGiftCard.CheckAvailablityBP(1L, chars("RUPP"), chars("CPN"), new char[11]);
        h.check("CheckAvailablityBP log", Arrays.asList("JNI_CheckAvailablityBP", "JNI_CheckAvailablityBP_CuponCode_Cassa: CPN",
            "JNI_CheckAvailablityBP_IdCassa_Cassa: RUPP", "JNI_CheckAvailablityBP_TICKET_Server:  ",
            "Finished with return value 0"), h.logSince(mark));
    }

    void run() throws IOException {
        h.script(h.resultScript(cases()));
        h.runCases(cases());
        copyBack();
        operationData();
        logLines();
    }

    void withoutLibrary() throws IOException {
        h.runWithoutLibrary(cases());
        char[] ticket = filled(11, 'x');
        LibPelvoriaGiftCard.GiftCardBalance(chars("E"), chars("I"), ticket);
        h.check("ticket zeroed", "\\0".repeat(11), shown(ticket));
    }
}
