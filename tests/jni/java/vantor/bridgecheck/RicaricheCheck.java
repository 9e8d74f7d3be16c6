// Checks of LibPelvoriaRicariche through libvantor-jni against the recording client library:
// arguments in order, copy-back with each native's N, log lines, the library absent.
package bridgecheck;

import static bridgecheck.Harness.chars;
import static bridgecheck.Harness.filled;
import static bridgecheck.Harness.shown;

import java.io.IOException;
import java.util.Arrays;
import java.util.List;
import torvinek.pelvoria.nativeInterface.LibPelvoriaRicariche;

final class RicaricheCheck {
    private static final String TICKET = "0123456789";
    // Characters GetDatiOper copies into each of its sixteen arrays.
    private static final int[] DATI_OPER_N = {30, 30, 9, 12, 11, 6, 20, 41, 2001, 50, 50, 50, 50, 50, 15, 101};

    private final Harness h;

    RicaricheCheck(Harness h) { this.h = h; }

    static char[][] datiOperArrays(char fill) {
        char[][] out = new char[DATI_OPER_N.length][];
        for (int i = 0; i < out.length; ++i) out[i] = filled(DATI_OPER_N[i] + 2, fill);
        return out;
    }

    static int getDatiOper(char[] cassa, long numScontrino, char[] idOper, char[][] o) {
        return LibPelvoriaRicariche.GetDatiOper(cassa, numScontrino, idOper, o[0], o[1], o[2], o[3], o[4], o[5],
            o[6], o[7], o[8], o[9], o[10], o[11], o[12], o[13], o[14], o[15]);
    }

    static List<Harness.Case> cases() {
        return Arrays.asList(
            new Harness.Case("RichiestaPIN",
                () -> LibPelvoriaRicariche.RichiestaPIN(chars("0001"), 42L, chars("TIM10"), 1000L, new char[10]),
                "RichiestaPIN(0001|42|TIM10|1000|)"),
            new Harness.Case("GetStato", () -> LibPelvoriaRicariche.GetStato(chars("0001"), new char[3]), "GetStato(0001|)"),
            new Harness.Case("GetStatoRicarica", () -> LibPelvoriaRicariche.GetStatoRicarica(chars("0001"), new char[3]),
                "GetStatoRicarica(0001|)"),
            new Harness.Case("GetIdOperazione",
                () -> LibPelvoriaRicariche.GetIdOperazione(chars("0001"), chars(TICKET), new char[20]),
                "GetIdOperazione(0001|0123456789|)"),
            new Harness.Case("ConfermaRicarica",
                () -> LibPelvoriaRicariche.ConfermaRicarica(chars("0001"), 42L, chars("OP1"), chars("TIM10"), 1000L),
                "ConfermaRicarica(0001|42|OP1|TIM10|1000)"),
            new Harness.Case("GetDatiOper", () -> getDatiOper(chars("0001"), 42L, chars("OP1"), datiOperArrays('x')),
                "GetDatiOper(0001|42|OP1||||||||||||||||)"),
            new Harness.Case("GetNumErr", () -> LibPelvoriaRicariche.GetNumErr(chars("0001"), new char[4]), "GetNumErr(0001|)"),
            new Harness.Case("GetMsgErr", () -> LibPelvoriaRicariche.GetMsgErr(chars("0001"), new char[101]), "GetMsgErr(0001|)"),
            new Harness.Case("Annullo", () -> LibPelvoriaRicariche.Annullo(chars("0001"), 42L, chars("OP1")),
                "Annullo(0001|42|OP1)"),
            new Harness.Case("InquiryPIN", () -> LibPelvoriaRicariche.InquiryPIN(chars("ID9"), chars("TIM10"), chars("T1")),
                "InquiryPIN(ID9|TIM10|T1)"));
    }

    void copyBack() throws IOException {
        h.script("RichiestaPIN.5.raw=" + TICKET, "InquiryPIN.3.raw=" + TICKET, "GetNumErr.2=004", "GetStato.2=105",
            "GetStatoRicarica.2=103", "GetIdOperazione.3=OPERATION-0000000001", "GetMsgErr.2=*99:m",
            "GetDatiOper.4=IDPIN", "GetDatiOper.5=PIN", "GetDatiOper.12=*4000:r", "GetDatiOper.19=ERR");
        char[] ticket = filled(12, 'x');
        LibPelvoriaRicariche.RichiestaPIN(chars("0001"), 1L, chars("C"), 1L, ticket);
        h.check("RichiestaPIN into 12", TICKET + "\\0\\0", shown(ticket));
        char[] inquiry = chars("KEEP");
        LibPelvoriaRicariche.InquiryPIN(chars("I"), chars("C"), inquiry);
        h.check("InquiryPIN leaves its ticket array", "KEEP", shown(inquiry));

        char[] code = filled(6, 'x');
        LibPelvoriaRicariche.GetNumErr(chars("0001"), code);
        h.check("GetNumErr writes four, the rest untouched", "004\\0xx", shown(code));
        // A fixed N longer than the array: -1 before libvantor is called, the array unchanged.
        char[] tooShort = filled(2, 'x');
        h.check("GetNumErr into 2", -1, LibPelvoriaRicariche.GetNumErr(chars("0001"), tooShort));
        h.check("GetNumErr into 2 leaves the array", "xx", shown(tooShort));
        char[] state = filled(5, 'x');
        LibPelvoriaRicariche.GetStato(chars("0001"), state);
        h.check("GetStato", "105\\0\\0", shown(state));
        // A state longer than its array is asked for and reported as the libraries report an
        // output too short, the array as it was.
        h.clearCalls();
        char[] shortState = filled(2, 'x');
        h.check("GetStatoRicarica 103 into 2", 1010, LibPelvoriaRicariche.GetStatoRicarica(chars("0001"), shortState));
        h.check("GetStatoRicarica into 2 asks libvantor", "GetStatoRicarica(0001|)", h.lastCall());
        h.check("GetStatoRicarica into 2 keeps the array", "xx", shown(shortState));
        char[] id = filled(25, 'x');
        LibPelvoriaRicariche.GetIdOperazione(chars("0001"), chars(TICKET), id);
        h.check("GetIdOperazione", "OPERATION-0000000001\\0\\0\\0\\0\\0", shown(id));
        char[] message = filled(103, 'x');
        LibPelvoriaRicariche.GetMsgErr(chars("0001"), message);
        h.check("GetMsgErr writes 101", "m".repeat(99) + "\\0\\0xx", shown(message));

        // A riga1 longer than its array is never handed on cut: 1010, and no output is copied,
        // so the till never reads part of an answer with a failure.
        char[][] out = datiOperArrays('x');
        h.check("GetDatiOper riga1 longer than its array", 1010,
            getDatiOper(chars("0001"), 1L, chars("OP"), out));
        for (int i = 0; i < out.length; ++i)
            h.check("GetDatiOper output " + (i + 4) + " left as it was", "x".repeat(out[i].length), shown(out[i]));
        // An array that holds riga1 gets it whole, then U+0000 up to its length.
        char[][] wide = datiOperArrays('x');
        wide[8] = filled(4001, 'x');
        h.check("GetDatiOper riga1 into 4001", 0, getDatiOper(chars("0001"), 1L, chars("OP"), wide));
        h.check("GetDatiOper riga1 whole", "r".repeat(4000) + "\\0", shown(wide[8]));

        h.script();
        char[][] empty = datiOperArrays('x');
        getDatiOper(chars("0001"), 1L, chars("OP"), empty);
        // riga1 is copied as its array holds: U+0000 into all of it.
        for (int i = 0; i < empty.length; ++i) {
            final int n = i == 8 ? empty[i].length : DATI_OPER_N[i];
            h.check("GetDatiOper empty answer " + (i + 4), "\\0".repeat(n) + "x".repeat(empty[i].length - n),
                shown(empty[i]));
        }
    }

    // A till's operation-id array holds the ten digits it reads, whatever room it leaves after
    // them; an id longer than the array is 1010 with the array as it was, never a cut id; only a
    // missing array is refused before the query.
    void operationIdIntoArraysOfEveryLength() throws IOException {
        final String id = "0000004711";
        h.script("GetIdOperazione.3=" + id);
        Object[][] rows = {
            {12, 0, id + "\\0\\0"},
            {14, 0, id + "\\0".repeat(4)},
            {10, 0, id},
            {20, 0, id + "\\0".repeat(10)},
            {9, 1010, "x".repeat(9)},
            {0, 1010, ""},
        };
        for (Object[] row : rows) {
            int length = (Integer) row[0];
            h.clearCalls();
            char[] out = filled(length, 'x');
            h.check("GetIdOperazione into " + length, row[1],
                LibPelvoriaRicariche.GetIdOperazione(chars("0001"), chars(TICKET), out));
            h.check("GetIdOperazione into " + length + " array", row[2], shown(out));
            h.check("GetIdOperazione into " + length + " asks libvantor", "GetIdOperazione(0001|0123456789|)",
                h.lastCall());
        }
        h.script("GetIdOperazione.3=OPERATION-0000000001");
        char[] fourteen = filled(14, 'x');
        h.check("an id of 20 into 14", 1010, LibPelvoriaRicariche.GetIdOperazione(chars("0001"), chars(TICKET), fourteen));
        h.check("an id of 20 into 14 is not cut", "x".repeat(14), shown(fourteen));
        h.clearCalls();
        h.check("GetIdOperazione into a missing array", -1,
            LibPelvoriaRicariche.GetIdOperazione(chars("0001"), chars(TICKET), null));
        h.check("a missing array asks nothing", "(none)", h.lastCall());
    }

    void logLines() throws IOException {
        h.script("RichiestaPIN.5.raw=" + TICKET, "GetNumErr.2=004");
        long mark = h.logMark();
        LibPelvoriaRicariche.RichiestaPIN(chars("0001"), 1L, chars("TIM10"), 1L, new char[10]);
        h.check("RichiestaPIN log", Arrays.asList("JNI_RichiestaPIN", "JNI_RichiestaPIN_lenCodRicarica_Size: 5",
            "JNI_RichiestaPIN_CodRicarica_Cassa: TIM10", "JNI_RICHIESTAPIN_TICKET_SERVER: " + TICKET,
            "Finished with return value 0"), h.logSince(mark));
        mark = h.logMark();
        LibPelvoriaRicariche.GetNumErr(chars("0001"), new char[4]);
        h.check("GetNumErr log", Arrays.asList("JNI_GetNumErr", "JNI_GetNumErr_SERVER_VALUE: 004 ",
            "Finished with return value 0"), h.logSince(mark));
    }

    void withoutLibrary() throws IOException {
        h.runWithoutLibrary(cases());
        long mark = h.logMark();
        char[] ticket = filled(10, 'x');
        LibPelvoriaRicariche.RichiestaPIN(chars("0001"), 1L, chars("C"), 1L, ticket);
        List<String> log = h.logSince(mark);
        h.check("opening line first", "JNI_RichiestaPIN", log.get(0));
        h.check("outputs zeroed", "\\0".repeat(10), shown(ticket));
        char[] code = filled(4, 'x');
        LibPelvoriaRicariche.GetNumErr(chars("0001"), code);
        h.check("fixed N zeroed", "\\0".repeat(4), shown(code));
        for (int length : new int[] {12, 14}) {
            char[] id = filled(length, 'x');
            h.check("GetIdOperazione into " + length + " without library", -1,
                LibPelvoriaRicariche.GetIdOperazione(chars("0001"), chars(TICKET), id));
            h.check("GetIdOperazione into " + length + " zeroed", "\\0".repeat(length), shown(id));
        }
        char[] state = filled(2, 'x');
        LibPelvoriaRicariche.GetStato(chars("0001"), state);
        h.check("a state array of 2 zeroed", "\\0\\0", shown(state));
    }

    void run() throws IOException {
        h.script(h.resultScript(cases()));
        h.runCases(cases());
        copyBack();
        operationIdIntoArraysOfEveryLength();
        logLines();
    }
}
