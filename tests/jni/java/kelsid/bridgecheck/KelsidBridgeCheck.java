// Checks of libkelsid-jni in a Java virtual machine against the recording client library:
// arguments in order, copy-back, log lines, and the library absent or without an entry.
// Arguments: the bridge, the recording library, a library without libkelsid's entries, the
// working directory.
package bridgecheck;

import static bridgecheck.Harness.chars;
import static bridgecheck.Harness.filled;
import static bridgecheck.Harness.shown;

import java.io.IOException;
import java.util.Arrays;
import java.util.List;
import torvinek.pelvoria.nativeInterface.LibPelvoria;

public final class KelsidBridgeCheck {
    private static final String TICKET = "0123456789";
    private static Harness h;

    private KelsidBridgeCheck() {}

    // Every native once, with the call libkelsid must receive.
    static List<Harness.Case> cases() {
        return Arrays.asList(
            new Harness.Case("Pagamento", () -> LibPelvoria.Pagamento(7, 3, 1250L, 99, new char[10]),
                "Pagamento(7|3|1250|30|)"),
            new Harness.Case("PagamentoPlus", () -> LibPelvoria.PagamentoPlus(7, 3, 1250L, 99, new char[10], chars("TID1")),
                "PagamentoPlus(7|3|1250|30||TID1)"),
            new Harness.Case("Conferma", () -> LibPelvoria.Conferma(7, 3, chars(TICKET)), "Conferma(7|3|0123456789)"),
            new Harness.Case("Storno", () -> LibPelvoria.Storno(7, 3, chars(TICKET), 5), "Storno(7|3|0123456789|5)"),
            new Harness.Case("StornoPlus", () -> LibPelvoria.StornoPlus(7, 3, chars(TICKET + "AB"), 5, chars("TID")),
                "StornoPlus(7|3|0123456789|5|TID)"),
            new Harness.Case("GetScontrino", () -> LibPelvoria.GetScontrino(3, chars(TICKET), new char[20]),
                "GetScontrino(3|0123456789|)"),
            new Harness.Case("GetScontrinoDatiAgg",
                () -> LibPelvoria.GetScontrinoDatiAgg(3, chars(TICKET), new char[20], new char[5]),
                "GetScontrinoDatiAgg(3|0123456789||)"),
            new Harness.Case("GetStato", () -> LibPelvoria.GetStato(3, chars(TICKET), new char[4]), "GetStato(3|0123456789|)"),
            new Harness.Case("GetMsgErrore", () -> LibPelvoria.GetMsgErrore(3, chars(TICKET), new char[8]),
                "GetMsgErrore(3|0123456789|)"),
            new Harness.Case("GetNumErrore", () -> LibPelvoria.GetNumErrore(3, chars(TICKET), new char[8]),
                "GetNumErrore(3|0123456789|)"),
            new Harness.Case("RichiestaTotali true", () -> LibPelvoria.RichiestaTotali(3, chars("ABC"), true),
                "RichiestaTotali(3|ABC|1)"),
            new Harness.Case("RichiestaTotali false", () -> LibPelvoria.RichiestaTotali(3, chars("ABC"), false),
                "RichiestaTotali(3|ABC|0)"),
            new Harness.Case("Chiusura", () -> LibPelvoria.Chiusura(4, 3), "Chiusura(4|3)"),
            new Harness.Case("PagamentoDTP",
                () -> LibPelvoria.PagamentoDTP(1250L, chars("TR"), chars("FC"), chars("DE"), new char[10]),
                "PagamentoDTP(1250|TR|FC|DE|)"),
            new Harness.Case("PaymentBPE", () -> LibPelvoria.PaymentBPE(1250L, chars("ID"), new char[10]),
                "PaymentBPE(1250|ID|)"),
            new Harness.Case("RiStampaScontrinoBPE", () -> LibPelvoria.RiStampaScontrinoBPE(chars(TICKET)),
                "RiStampaScontrinoBPE(0123456789)"),
            new Harness.Case("ChiusuraBPE", () -> LibPelvoria.ChiusuraBPE(new char[12]), "ChiusuraBPE()"),
            new Harness.Case("TotaliBPE", () -> LibPelvoria.TotaliBPE(chars("ABCDEFGHIJKL")), "TotaliBPE(ABCDEFGHIJKL)"),
            new Harness.Case("BalanceBPE", () -> LibPelvoria.BalanceBPE(chars("XYZABCDEFG")), "BalanceBPE(XYZABCDEFG)"),
            new Harness.Case("GetStatoChiBPE", () -> LibPelvoria.GetStatoChiBPE(chars("0001"), chars("T"), new char[3]),
                "GetStatoChiBPE(0001|T|)"),
            new Harness.Case("GetScontrinoChiBPE",
                () -> LibPelvoria.GetScontrinoChiBPE((1L << 32) + 5, chars(TICKET + "ABC"), new char[30]),
                "GetScontrinoChiBPE(5|0123456789|)"),
            new Harness.Case("RiStampaScontrino", () -> LibPelvoria.RiStampaScontrino(chars("T")), "RiStampaScontrino(T)"),
            new Harness.Case("PagamentoADV",
                () -> LibPelvoria.PagamentoADV(2, 1250L, chars("C"), chars("R1"), chars("R2"), new char[10]),
                "PagamentoADV(2|1250|C|R1|R2|)"),
            new Harness.Case("StornoADV",
                () -> LibPelvoria.StornoADV(2, 1250L, chars("C"), chars("TI"), chars("QR"), chars("R1"), new char[10]),
                "StornoADV(2|1250|C|TI|QR|R1|)"),
            new Harness.Case("PagamentoADVGetResult",
                () -> LibPelvoria.PagamentoADVGetResult(2, 1250L, chars("A"), chars("B"), chars("IDP"), new char[10]),
                "PagamentoADVGetResult(2|1250|A|B|IDP|)"),
            new Harness.Case("VoidBPE", () -> LibPelvoria.VoidBPE(1250L, chars("ID"), new char[10]), "VoidBPE(1250|ID|)"),
            new Harness.Case("PaymentCeliachia",
                () -> LibPelvoria.PaymentCeliachia(1250L, chars("RN"), chars("TI"), chars("E1;E2"), chars("RFU"), new char[10]),
                "PaymentCeliachia(1250|RN|TI|E1;E2|RFU|)"),
            new Harness.Case("StornoCeliachia", () -> LibPelvoria.StornoCeliachia(chars("TI"), chars("R1")),
                "StornoCeliachia(TI|R1)"));
    }

    // A card number the native logs (the fidelity card of a DTP payment), in one run or in
    // groups, reaches the bridge's day log masked: first six and last four digits.
    static void cardNumbersMasked() throws IOException {
        long mark = h.logMark();
        LibPelvoria.PagamentoDTP(1250L, chars("TR"), chars("4000123412341234"), chars("DE"), new char[10]);
        String log = String.join("\n", h.logSince(mark));
        h.checkTrue("the card is logged masked " + log, log.contains("400012******1234"));
        h.checkTrue("the card is not logged in clear " + log, !log.contains("4000123412341234"));
        // Written in groups, with spaces or dashes.
        mark = h.logMark();
        LibPelvoria.PagamentoDTP(1250L, chars("TR"), chars("4999 1111 2222 3334"), chars("DE"), new char[10]);
        LibPelvoria.PagamentoDTP(1250L, chars("TR"), chars("4999-1111-2222-3335"), chars("DE"), new char[10]);
        log = String.join("\n", h.logSince(mark));
        h.checkTrue("grouped cards are logged masked " + log,
            log.contains("4999 11** **** 3334") && log.contains("4999-11**-****-3335"));
        h.checkTrue("grouped cards are not logged in clear " + log,
            !log.contains("4999 1111 2222 3334") && !log.contains("4999-1111-2222-3335"));
    }

    // What each native copies back, with the outputs the library writes.
    static void copyBack() throws IOException {
        h.script("Pagamento.5.raw=" + TICKET, "PagamentoPlus.5.raw=" + TICKET, "TotaliBPE.1.raw=" + TICKET,
            "ChiusuraBPE.1.raw=" + TICKET, "BalanceBPE.1.raw=" + TICKET, "PaymentBPE.3.raw=" + TICKET,
            "GetStato.3=105", "GetStatoChiBPE.3=109", "GetScontrinoChiBPE.3=RCPT", "GetScontrino.3=RECEIPT",
            "GetScontrinoDatiAgg.3=RECEIPT", "GetScontrinoDatiAgg.4=07|CARD", "GetNumErrore.3=011");
        char[] ten = filled(10, 'x');
        LibPelvoria.Pagamento(1, 1, 100L, 0, ten);
        h.check("Pagamento into 10", TICKET, shown(ten));
        char[] twelve = filled(12, 'x');
        LibPelvoria.Pagamento(1, 1, 100L, 0, twelve);
        h.check("Pagamento into 12", TICKET + "\\0\\0", shown(twelve));
        // An array too short for the ticket: -1 before libkelsid is called, the array as it was.
        h.clearCalls();
        char[] four = filled(4, 'x');
        h.check("Pagamento into 4", -1, LibPelvoria.Pagamento(1, 1, 100L, 0, four));
        h.check("Pagamento into 4 calls nothing", "(none)", h.lastCall());
        h.check("Pagamento into 4 leaves the array", "xxxx", shown(four));
        char[] plus = filled(11, 'x');
        LibPelvoria.PagamentoPlus(1, 1, 100L, 0, plus, chars("T"));
        h.check("PagamentoPlus into 11", TICKET + "\\0", shown(plus));

        char[] totals = chars("ABCDEFGHIJKL");
        LibPelvoria.TotaliBPE(totals);
        h.check("TotaliBPE keeps the rest of its text", TICKET + "KL", shown(totals));
        char[] closing = chars("ABCDEFGHIJKL");
        LibPelvoria.ChiusuraBPE(closing);
        h.check("ChiusuraBPE", TICKET + "\\0\\0", shown(closing));
        char[] balance = chars("AB");
        h.check("BalanceBPE into a short array", -1, LibPelvoria.BalanceBPE(balance));
        h.check("BalanceBPE into a short array keeps it", "AB", shown(balance));
        char[] voucher = filled(12, 'x');
        LibPelvoria.PaymentBPE(1L, chars("I"), voucher);
        h.check("PaymentBPE", TICKET + "\\0\\0", shown(voucher));

        char[] reversal = chars(TICKET);
        LibPelvoria.Storno(1, 1, reversal, 0);
        h.check("Storno gives its own text back", TICKET, shown(reversal));
        char[] reversalPlus = chars("ABCDEFGHIJKL");
        LibPelvoria.StornoPlus(1, 1, reversalPlus, 0, chars("T"));
        h.check("StornoPlus: ten characters at most", "ABCDEFGHIJ\\0\\0", shown(reversalPlus));

        char[] state = filled(5, 'x');
        LibPelvoria.GetStato(1, chars(TICKET), state);
        h.check("GetStato", "105\\0\\0", shown(state));
        // A text longer than its array is asked for, not copied: 1010, the array as it was.
        h.clearCalls();
        char[] shortState = filled(2, 'x');
        h.check("GetStato into 2", 1010, LibPelvoria.GetStato(1, chars(TICKET), shortState));
        h.check("GetStato into 2 asks libkelsid", "GetStato(1|0123456789|)", h.lastCall());
        h.check("GetStato into 2 keeps the array", "xx", shown(shortState));
        char[] closingState = filled(3, 'x');
        LibPelvoria.GetStatoChiBPE(chars("0001"), chars("T"), closingState);
        h.check("GetStatoChiBPE into 3", "109", shown(closingState));
        h.check("GetStatoChiBPE sends the cash register", "GetStatoChiBPE(0001|T|)", h.lastCall());
        char[] closingReceipt = filled(10, '#');
        LibPelvoria.GetScontrinoChiBPE(0L, chars("ABCDEFGHIJKLMN"), closingReceipt);
        h.check("GetScontrinoChiBPE writes its text only", "RCPT######", shown(closingReceipt));
        h.check("GetScontrinoChiBPE sends ten characters", "GetScontrinoChiBPE(0|ABCDEFGHIJ|)", h.lastCall());

        char[] receipt = filled(9, 'x');
        char[] extra = filled(8, 'x');
        LibPelvoria.GetScontrinoDatiAgg(1, chars(TICKET), receipt, extra);
        h.check("GetScontrinoDatiAgg receipt", "RECEIPT\\0\\0", shown(receipt));
        h.check("GetScontrinoDatiAgg extra", "07|CARD\\0", shown(extra));
        char[] shortReceipt = filled(3, 'x');
        h.check("GetScontrino into 3", 1010, LibPelvoria.GetScontrino(1, chars(TICKET), shortReceipt));
        h.check("GetScontrino into 3 keeps the array", "xxx", shown(shortReceipt));
        char[] code = filled(4, 'x');
        LibPelvoria.GetNumErrore(1, chars(TICKET), code);
        h.check("GetNumErrore", "011\\0", shown(code));
    }

    // Java texts as libkelsid receives them: cut at U+0000, one byte per character, a null
    // array as an empty text and no output.
    static void texts() throws IOException {
        h.script("GetStato.3=105");
        LibPelvoria.Conferma(1, 1, chars("AB\0CD"));
        h.check("U+0000 ends the text", "Conferma(1|1|AB)", h.lastCall());
        LibPelvoria.Conferma(1, 1, chars("\u20AC1"));
        h.check("U+20AC as its low byte", "Conferma(1|1|\u00AC1)", h.lastCall());
        LibPelvoria.Conferma(1, 1, new char[0]);
        h.check("empty array", "Conferma(1|1|)", h.lastCall());
        h.check("null input", 0, LibPelvoria.Conferma(1, 1, null));
        h.check("null input call", "Conferma(1|1|)", h.lastCall());
        // A missing output array is refused before libkelsid is asked.
        h.clearCalls();
        h.check("null output", -1, LibPelvoria.GetStato(1, chars(TICKET), null));
        h.check("null ticket output", -1, LibPelvoria.Pagamento(1, 1, 1L, 0, null));
        h.check("null outputs ask nothing", "(none)", h.lastCall());
    }

    static void logLines() throws IOException {
        h.script("Pagamento.5.raw=" + TICKET, "GetStato.3=103", "GetStato.ret=0");
        long mark = h.logMark();
        LibPelvoria.GetStato(1, chars(TICKET), new char[4]);
        h.check("GetStato log", Arrays.asList("JNI_GetStato_szTicker_Size: 10", "JNI_GetStato", "Finished with return value 0"),
            h.logSince(mark));
        mark = h.logMark();
        LibPelvoria.Pagamento(1, 1, 100L, 0, new char[12]);
        h.check("Pagamento log", Arrays.asList("JNI_PAGAMENTO", "JNI_PAGAMENTO_szTicker_Size: 12",
            "JNI_PAGAMENTO_TICKET_SERVER: " + TICKET, "Finished with return value 0"), h.logSince(mark));
        mark = h.logMark();
        LibPelvoria.StornoCeliachia(chars("TI"), chars("R1"));
        h.check("StornoCeliachia log", Arrays.asList("JNI_StornoCeliachia", "JNI_StornoCeliachia TransID: TI",
            "JNI_StornoCeliachia RFU1: R1", "Finished with return value 0"), h.logSince(mark));
        // A long Java text is cut at the native's log buffer, not written past it.
        mark = h.logMark();
        LibPelvoria.StornoCeliachia(filled(2000, 'z'), chars("R1"));
        List<String> log = h.logSince(mark);
        h.check("long text line cut at 249", 249, log.get(1).length());
    }

    static void missingEntry(String otherLibrary) throws IOException {
        h.installLibrary(otherLibrary);
        long mark = h.logMark();
        char[] ticket = filled(10, 'x');
        h.check("Pagamento without its entry", -1, LibPelvoria.Pagamento(1, 1, 1L, 0, ticket));
        List<String> log = h.logSince(mark);
        h.checkTrue("dlsym failure logged " + log,
            log.stream().anyMatch(l -> l.startsWith("Call to dlsym failed : ") && l.contains("Pagamento")));
        h.check("ticket zeroed", "\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0", shown(ticket));
    }

    static void withoutLibrary() throws IOException {
        h.runWithoutLibrary(cases());
        long mark = h.logMark();
        char[] ticket = filled(10, 'x');
        LibPelvoria.Pagamento(1, 1, 1L, 0, ticket);
        List<String> log = h.logSince(mark);
        h.check("opening line first", "JNI_PAGAMENTO", log.get(0));
        h.check("outputs zeroed", "\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0", shown(ticket));
    }

    public static void main(String[] args) throws IOException {
        h = new Harness(args[3], "libkelsid.so", "_EMV_libJNI.txt");
        System.load(args[0]);
        h.installLibrary(args[1]);
        h.script(h.resultScript(cases()));
        h.runCases(cases());
        copyBack();
        cardNumbersMasked();
        texts();
        logLines();
        missingEntry(args[2]);
        withoutLibrary();
        System.exit(h.finish("libkelsid-jni"));
    }
}
