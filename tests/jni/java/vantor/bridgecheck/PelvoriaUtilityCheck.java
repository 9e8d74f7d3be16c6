// Checks of the utility-service natives of LibPelvoria through libvantor-jni against the
// recording client library: arguments in order, PagoPA ticket arrays left alone, the query
// copy-backs (GetMsgEsito's fit-or-fail), log lines, the library absent.
package bridgecheck;

import static bridgecheck.Harness.chars;
import static bridgecheck.Harness.filled;
import static bridgecheck.Harness.shown;

import java.io.IOException;
import java.util.Arrays;
import java.util.List;
import torvinek.pelvoria.nativeInterface.LibPelvoria;

final class PelvoriaUtilityCheck {
    private static final String OUTCOME = "ESITO POSITIVO OPERAZIONE 0042";  // 30 characters

    private final Harness h;

    PelvoriaUtilityCheck(Harness h) { this.h = h; }

    static int datiOperBP(long numScontrino, char[] idOper) {
        char[][] o = GiftCardCheck.sixteen('x');
        return LibPelvoria.GetDatiOperBP(chars("0001"), numScontrino, idOper, o[0], o[1], o[2], o[3], o[4], o[5], o[6],
            o[7], o[8], o[9], o[10], o[11], o[12], o[13], o[14], o[15]);
    }

    static List<Harness.Case> cases() {
        return Arrays.asList(
            new Harness.Case("PagamentoPa",
                () -> LibPelvoria.PagamentoPa(chars("IT"), chars("XC"), chars("AV"), chars("EN"), chars("TG"), 1250, chars("R1"),
                    chars("R2"), chars("0123456789")),
                "PagamentoPa(IT|XC|AV|EN|TG|1250|R1|R2|0123456789)"),
            new Harness.Case("ConfirmPagamentoPa",
                () -> LibPelvoria.ConfirmPagamentoPa(chars("ID"), chars("PS"), chars("PR"), chars("R1"), chars("R2"), chars("T")),
                "ConfirmPagamentoPa(ID|PS|PR|R1|R2|T)"),
            new Harness.Case("VerificaStatoPa", () -> LibPelvoria.VerificaStatoPa(chars("ID"), chars("R1"), chars("R2"), chars("T")),
                "VerificaStatoPa(ID|R1|R2|T)"),
            new Harness.Case("PagamentoPOSPA",
                () -> LibPelvoria.PagamentoPOSPA(1250, chars("PI"), chars("TI"), chars("R1"), chars("R2"), chars("T")),
                "PagamentoPOSPA(1250|PI|TI|R1|R2|T)"),
            new Harness.Case("PaymentHybridBPE",
                () -> LibPelvoria.PaymentHybridBPE(chars("TERM"), 700L, 550L, 2, chars("TI"), chars("R1"), chars("R2"), chars("T")),
                "PaymentHybridBPE(TERM|700|550|2|TI|R1|R2|T)"),
            new Harness.Case("RichiestaPinAdvanced",
                () -> LibPelvoria.RichiestaPinAdvanced(chars("0001"), 42L, chars("COD"), 1000L, chars("CF"), chars("R1"), chars("R2"),
                    chars("E8")),
                "RichiestaPinAdvanced(0001|42|COD|1000|CF|R1|R2|E8)"),
            new Harness.Case("GiftCardActivationV2",
                () -> LibPelvoria.GiftCardActivationV2(5, 1000L, 1, chars("EAN"), chars("INFO"), chars("R1"), chars("R2")),
                "GiftCardActivationV2(5|1000|1|EAN|INFO|R1|R2)"),
            new Harness.Case("GiftCardLoadingV2",
                () -> LibPelvoria.GiftCardLoadingV2(5, 1000L, 1, chars("EAN"), chars("INFO"), chars("R1"), chars("R2")),
                "GiftCardLoadingV2(5|1000|1|EAN|INFO|R1|R2)"),
            new Harness.Case("GiftCardPaymentV2",
                () -> LibPelvoria.GiftCardPaymentV2(5, 1000L, 1, chars("EAN"), chars("INFO"), chars("R1"), chars("R2")),
                "GiftCardPaymentV2(5|1000|1|EAN|INFO|R1|R2)"),
            new Harness.Case("GiftCardBalanceV2",
                () -> LibPelvoria.GiftCardBalanceV2(5, chars("EAN"), chars("INFO"), chars("R1"), chars("R2")),
                "GiftCardBalanceV2(5|EAN|INFO|R1|R2)"),
            new Harness.Case("GiftCardCancellationV2 passes its TxIdRef",
                () -> LibPelvoria.GiftCardCancellationV2(5, 1000L, chars("EAN"), chars("INFO"), chars("ABC"), chars("R1"),
                    chars("R2")),
                "GiftCardCancellationV2(5|1000|EAN|INFO|ABC|R1|R2)"),
            new Harness.Case("GiftCardBlockV2",
                () -> LibPelvoria.GiftCardBlockV2(5, 1000L, 1, chars("EAN"), chars("INFO"), chars("R1"), chars("R2")),
                "GiftCardBlockV2(5|1000|1|EAN|INFO|R1|R2)"),
            new Harness.Case("GetStato", () -> LibPelvoria.GetStato(chars("0001"), new char[3]), "GetStato(0001|)"),
            new Harness.Case("GetNumErr", () -> LibPelvoria.GetNumErr(chars("0001"), new char[4]), "GetNumErr(0001|)"),
            new Harness.Case("GetMsgErr", () -> LibPelvoria.GetMsgErr(chars("0001"), new char[101]), "GetMsgErr(0001|)"),
            new Harness.Case("GetMsgEsito", () -> LibPelvoria.GetMsgEsito(chars("0001"), new char[10]), "GetMsgEsito(0001|)"),
            new Harness.Case("GetDatiOperBP sends 0 and an empty operation id", () -> datiOperBP(42L, chars("IGNORED")),
                "GetDatiOperBP(0001|0|" + "|".repeat(16) + ")"));
    }

    void queries() throws IOException {
        h.script("GetStato.2=105", "GetNumErr.2=004", "GetMsgErr.2=Errore", "GetMsgEsito.2=" + OUTCOME,
            "GetMsgEsito.ret=0", "PagamentoPa.9.raw=9999999999", "VerificaStatoPa.4.raw=9999999999");
        char[] three = filled(3, 'x');
        LibPelvoria.GetStato(chars("0001"), three);
        h.check("GetStato into 3", "105", shown(three));
        char[] five = filled(5, 'x');
        LibPelvoria.GetStato(chars("0001"), five);
        h.check("GetStato into 5", "105\\0\\0", shown(five));
        char[] code = filled(4, 'x');
        LibPelvoria.GetNumErr(chars("0001"), code);
        h.check("GetNumErr into 4", "004\\0", shown(code));
        char[] shortCode = filled(3, 'x');
        h.check("GetNumErr into 3", -1, LibPelvoria.GetNumErr(chars("0001"), shortCode));
        h.check("GetNumErr into 3 leaves the array", "xxx", shown(shortCode));
        char[] text = filled(101, 'x');
        LibPelvoria.GetMsgErr(chars("0001"), text);
        h.check("GetMsgErr into exactly 101", "Errore" + "\\0".repeat(95), shown(text));

        char[] shortOutcome = filled(20, 'x');
        long mark = h.logMark();
        h.check("GetMsgEsito into 20 fails", -1, LibPelvoria.GetMsgEsito(chars("0001"), shortOutcome));
        h.check("GetMsgEsito into 20 leaves the array", "x".repeat(20), shown(shortOutcome));
        List<String> log = h.logSince(mark);
        h.checkTrue("GetMsgEsito logs the copy and the lack of space " + log,
            log.contains("Copying 30 chars into jcharArray of length 20") && log.contains("Not enough space!"));
        char[] exact = filled(30, 'x');
        h.check("GetMsgEsito into 30", 0, LibPelvoria.GetMsgEsito(chars("0001"), exact));
        h.check("GetMsgEsito text without terminator", OUTCOME, shown(exact));

        char[] ticket = chars("ABCDEFGHIJ");
        LibPelvoria.PagamentoPa(chars("I"), chars("X"), chars("A"), chars("E"), chars("T"), 1, chars("R"), chars("R"), ticket);
        h.check("PagamentoPa leaves a 10-character ticket array", "ABCDEFGHIJ", shown(ticket));
        char[] shortTicket = chars("AB");
        LibPelvoria.VerificaStatoPa(chars("I"), chars("R"), chars("R"), shortTicket);
        h.check("VerificaStatoPa with a short ticket array", "AB", shown(shortTicket));
    }

    void logLines() throws IOException {
        h.script();
        long mark = h.logMark();
        LibPelvoria.PagamentoPa(chars("IT"), chars("XC"), chars("AV"), chars("EN"), chars("TG"), 1, chars("R1"), chars("R2"),
            chars("0123456789"));
        h.check("PagamentoPa log", Arrays.asList("JNI_PagamentoPa Started", "JNI_PagamentoPa InputType: IT",
            "JNI_PagamentoPa XcodeValue: XC", "JNI_PagamentoPa CodiceAvviso: AV", "JNI_PagamentoPa CodiceEnte: EN",
            "JNI_PagamentoPa targa: TG", "JNI_PagamentoPa RFU1: R1", "JNI_PagamentoPa RFU2: R2", "Finished with return value 0"),
            h.logSince(mark));
        mark = h.logMark();
        LibPelvoria.GiftCardCancellationV2(5, 1L, chars("E"), chars("I"), chars("ABC"), chars("R1"), chars("R2"));
        h.checkTrue("GiftCardCancellationV2 logs its TxIdRef",
            h.logSince(mark).contains("JNI_GiftCardCancellationV2 TxIdRef: ABC"));
        mark = h.logMark();
        LibPelvoria.RichiestaPinAdvanced(chars("0001"), 1L, chars("C"), 1L, chars("CF"), chars("R1"), chars("R2"), chars("E8"));
        h.check("RichiestaPinAdvanced log", Arrays.asList("JNI_RichiestaPinAdvanced Started",
            "JNI_RichiestaPinAdvanced CodiceCassa: 0001", "JNI_RichiestaPinAdvanced CodiceRicarica: C",
            "JNI_RichiestaPinAdvanced CodiceFiscale: CF", "JNI_RichiestaPinAdvanced RFU1: R1", "JNI_RichiestaPinAdvanced RFU2: R2",
            "Finished with return value 0"), h.logSince(mark));
    }

    // Card numbers in an answer's text, in groups and in hexadecimal, reach the bridge's day log
    // masked: first six and last four digits.
    void cardNumbersMasked() throws IOException {
        String spaced = "4999 1111 2222 3334";
        String dashed = "4999-1111-2222-3335";
        String hex = "343939392d313131312d323232322d33333335";
        h.script("GetMsgEsito.2=CARTA " + spaced + " PAN:" + dashed + " HEX:" + hex, "GetMsgEsito.ret=0");
        long mark = h.logMark();
        h.check("GetMsgEsito with card numbers", 0, LibPelvoria.GetMsgEsito(chars("0001"), new char[200]));
        String log = String.join("\n", h.logSince(mark));
        for (String clear : Arrays.asList(spaced, dashed, hex))
            h.checkTrue("not logged in clear: " + clear + " " + log, !log.contains(clear));
        for (String masked : Arrays.asList("4999 11** **** 3334", "4999-11**-****-3335",
                "343939392d3131****2d********2d33333335"))
            h.checkTrue("logged masked: " + masked + " " + log, log.contains(masked));
    }

    void run() throws IOException {
        h.script(h.resultScript(cases()));
        h.runCases(cases());
        queries();
        logLines();
        cardNumbersMasked();
    }

    void withoutLibrary() throws IOException {
        h.runWithoutLibrary(cases());
        char[] outcome = filled(5, 'x');
        h.check("GetMsgEsito without library", -1, LibPelvoria.GetMsgEsito(chars("0001"), outcome));
        h.check("GetMsgEsito copies nothing", "xxxxx", shown(outcome));
    }
}
